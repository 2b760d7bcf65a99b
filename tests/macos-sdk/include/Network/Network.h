// The Network framework's path monitor. Documentation pages: nw_path_monitor_t,
// nw_path_monitor_create, nw_path_monitor_set_queue, nw_path_monitor_set_update_handler,
// nw_path_monitor_update_handler_t, nw_path_monitor_start, nw_path_monitor_cancel, nw_path_t,
// nw_path_get_status, nw_path_status_t.
#pragma once

#include <dispatch/dispatch.h>
#include <os/object.h>

// Declares a monitor that reports whether the network can be reached. The caller creates it, gives
// it a queue and an update handler, and starts it; each path change then reaches the handler on
// that queue. The queue has to be set before the start. nw_path_get_status reduces a path to one
// of four status values, and cancelling ends the updates.
OS_OBJECT_DECL(nw_object);
OS_OBJECT_DECL(nw_path);
OS_OBJECT_DECL(nw_path_monitor);

typedef enum {
  nw_path_status_invalid = 0,
  nw_path_status_satisfied = 1,
  nw_path_status_unsatisfied = 2,
  // Not the same as unsatisfied: there is no usable path yet, but a connection attempt may bring
  // one up.
  nw_path_status_satisfiable = 3,
} nw_path_status_t API_AVAILABLE(macos(10.14));

typedef void (^nw_path_monitor_update_handler_t)(nw_path_t _Nonnull path);

KSDK_DISPATCH_EXTERN nw_path_monitor_t _Nonnull nw_path_monitor_create(void)
    API_AVAILABLE(macos(10.14));
KSDK_DISPATCH_EXTERN void nw_path_monitor_set_queue(nw_path_monitor_t _Nonnull monitor,
                                                    dispatch_queue_t _Nonnull queue)
    API_AVAILABLE(macos(10.14));
KSDK_DISPATCH_EXTERN void nw_path_monitor_set_update_handler(
    nw_path_monitor_t _Nonnull monitor, nw_path_monitor_update_handler_t _Nullable update_handler)
    API_AVAILABLE(macos(10.14));
KSDK_DISPATCH_EXTERN void nw_path_monitor_start(nw_path_monitor_t _Nonnull monitor)
    API_AVAILABLE(macos(10.14));
KSDK_DISPATCH_EXTERN void nw_path_monitor_cancel(nw_path_monitor_t _Nonnull monitor)
    API_AVAILABLE(macos(10.14));
KSDK_DISPATCH_EXTERN nw_path_status_t nw_path_get_status(nw_path_t _Nonnull path)
    API_AVAILABLE(macos(10.14));
