// CoreGraphics geometry: CGFloat, CGPoint, CGSize, CGRect (64-bit: CGFloat is double).
// Documentation pages: CGFloat, CGPoint, CGSize, CGRect.
#pragma once

typedef double CGFloat;

struct CGPoint {
  CGFloat x;
  CGFloat y;
};
typedef struct CGPoint CGPoint;

struct CGSize {
  CGFloat width;
  CGFloat height;
};
typedef struct CGSize CGSize;

struct CGRect {
  CGPoint origin;
  CGSize size;
};
typedef struct CGRect CGRect;
