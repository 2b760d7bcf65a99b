#pragma once
// The software inventory's texts shown to the user.
namespace inventory::texts {

inline constexpr const char* UNKNOWN_VERSION = "未知";
inline constexpr const char* SERIALISE_FAILED = "序列化失敗: ";
inline constexpr const char* WRITE_FAILED = "寫入文件失敗: ";
inline constexpr const char* CACHE_MISSING = "緩存文件不存在";
inline constexpr const char* READ_FAILED = "讀取文件失敗: ";
inline constexpr const char* PARSE_FAILED = "解析 JSON 失敗: ";

}  // namespace inventory::texts
