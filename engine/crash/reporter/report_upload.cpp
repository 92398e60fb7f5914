/*
 * Builds the crash upload as raw HTTP text. BuildUploadBody writes one multipart part per field in
 * fixed order. BuildUploadRequest wraps that body in a POST request line and headers whose
 * Content-Length is the body's byte count.
 */
#include "engine/crash/reporter/report_upload.h"

#include "engine/net/http_transfer.h"

namespace Kivo {
namespace {

// Each part is the boundary line, a Content-Disposition header, a blank line, the value and a line
// end. The value is inserted unescaped.
void AppendPart(std::string* body, const std::string& name, const std::string& value) {
  *body += std::string("--") + kUploadBoundary + "\r\nContent-Disposition: form-data; name=\"" +
           name + "\"\r\n\r\n" + value + "\r\n";
}

}  // namespace

std::string BuildUploadBody(const CrashUpload& upload) {
  std::string body;
  for (const auto& [name, value] : upload.mExtraFields) AppendPart(&body, name, value);
  AppendPart(&body, "prod", upload.mProduct);
  AppendPart(&body, "version", upload.mVersion);
  // The user text is cut here as well, so a CrashUpload filled by any caller stays within the
  // limit.
  AppendPart(&body, "usertext", upload.mUserText.substr(0, kMaxUserTextChars));
  AppendPart(&body, "errortitle", upload.mErrorTitle);
  AppendPart(&body, "errortext", upload.mErrorText);
  if (upload.mHasAttachment) {
    body += std::string("--") + kUploadBoundary +
            "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"dravel.dmo\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n";
    // The bytes are appended raw; std::string keeps its length, so NUL bytes survive.
    body += upload.mAttachment;
    body += "\r\n";
  }
  // The closing boundary has "--" after it and ends the form.
  body += std::string("--") + kUploadBoundary + "--\r\n";
  return body;
}

std::string BuildUploadRequest(const CrashUpload& upload) {
  const std::string body = BuildUploadBody(upload);
  HTTPTransfer::Target target = HTTPTransfer::ParseHost(upload.mHost);
  std::string host = target.mHost;
  // The port appears in the Host header only when it is not 80.
  if (target.mPort != 80) host += ":" + std::to_string(target.mPort);
  return std::string("POST ") + kUploadPath +
         " HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" + kUploadBoundary +
         "\r\nUser-Agent: Mozilla/4.0 (compatible; dravel)\r\nHost: " + host +
         "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace Kivo
