// The crash report upload: one multipart/form-data POST to "/vantor_error.php" on the
// game's report host, sent with HTTPTransfer. Fields in order: the extra fields, then
// "prod", "version", "usertext", "errortitle", "errortext", then the attachment as
// "demofile" (file name "dravel.dmo", application/octet-stream) when there is one.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Kivo {

inline constexpr const char* kUploadBoundary = "---------------------------7d3e1f30eec";
inline constexpr const char* kUploadPath = "/vantor_error.php";
inline constexpr size_t kMaxUserTextChars = 8192;  // typed into the details window

struct CrashUpload {
  std::string mHost;  // "name[:port]" (an http:// prefix and a path are ignored)
  // Sent before the fixed fields, in this order (empty unless a game adds entries).
  std::vector<std::pair<std::string, std::string>> mExtraFields;
  std::string mProduct;
  std::string mVersion;
  std::string mUserText;    // at most kMaxUserTextChars (longer text is cut)
  std::string mErrorTitle;  // "Exception at 0010:00001234"
  std::string mErrorText;   // the report
  bool mHasAttachment = false;
  std::string mAttachment;  // the file's bytes
};

// The form body (every part and the closing boundary).
std::string BuildUploadBody(const CrashUpload& upload);
// The whole request: request line, headers (Content-Length of the body) and the body.
std::string BuildUploadRequest(const CrashUpload& upload);

}  // namespace Kivo
