// The upload form byte for byte: fields in order, the boundary, the attachment, and the
// request around it.
#include "engine/crash/reporter/report_upload.h"

#include <gtest/gtest.h>

namespace Kivo {
namespace {

// The boundary must match the one BuildUploadBody uses. Each part starts with "--" followed by it.
const std::string kB = "---------------------------7d3e1f30eec";

// One form part: the boundary line, its Content-Disposition, a blank line, the value and a closing
// CRLF.
std::string Field(const std::string& name, const std::string& value) {
  return "--" + kB + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
         "\r\n";
}

CrashUpload Sample() {
  CrashUpload upload;
  upload.mHost = "reports.example.org";
  upload.mProduct = "Lantern Trail";
  upload.mVersion = "1.2";
  upload.mUserText = "It froze\r\non the map";
  upload.mErrorTitle = "Exception at 000F:00001A2B";
  upload.mErrorText = "Exception: ACCESS_VIOLATION\r\n";
  return upload;
}

TEST(ReportUploadTest, BodyHoldsExtraThenFixedFieldsThenTheAttachment) {
  CrashUpload upload = Sample();
  // The extra fields are out of alphabetical order to show they are written in the order given,
  // not sorted, and before the fixed fields.
  upload.mExtraFields = {{"zeta", "last letter first"}, {"alpha", "1"}};
  upload.mHasAttachment = true;
  // The length of 9 keeps the NUL. The CRLF and "--x" inside the attachment pass through
  // unescaped.
  upload.mAttachment = std::string("DMO\0\r\n--x", 9);
  // The attachment part adds a fixed file name and an octet-stream type. The form ends with "--",
  // the boundary, "--" and CRLF.
  const std::string expected =
      Field("zeta", "last letter first") + Field("alpha", "1") + Field("prod", "Lantern Trail") +
      Field("version", "1.2") + Field("usertext", "It froze\r\non the map") +
      Field("errortitle", "Exception at 000F:00001A2B") +
      Field("errortext", "Exception: ACCESS_VIOLATION\r\n") + "--" + kB +
      "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"dravel.dmo\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n" + std::string("DMO\0\r\n--x", 9) + "\r\n" +
      "--" + kB + "--\r\n";
  EXPECT_EQ(BuildUploadBody(upload), expected);
}

TEST(ReportUploadTest, WithoutAttachmentTheFormEndsAfterTheReport) {
  const std::string body = BuildUploadBody(Sample());
  EXPECT_EQ(body.find("demofile"), std::string::npos);
  // The closing line is the boundary plus 6 bytes: "--" before it, "--" after it and the CRLF.
  EXPECT_EQ(body.substr(body.size() - (kB.size() + 6)), "--" + kB + "--\r\n");
  // The errortext part ends exactly where the closing line begins, so nothing sits between them
  // when there is no attachment.
  EXPECT_EQ(body.find(Field("errortext", "Exception: ACCESS_VIOLATION\r\n")) +
                Field("errortext", "Exception: ACCESS_VIOLATION\r\n").size(),
            body.size() - (kB.size() + 6));
}

TEST(ReportUploadTest, UserTextIsCutAt8192Characters) {
  CrashUpload upload = Sample();
  upload.mUserText = std::string(9000, 'x');
  const std::string body = BuildUploadBody(upload);
  // 9000 characters are cut to 8192, and no run of 8193 remains anywhere in the body.
  EXPECT_NE(body.find(Field("usertext", std::string(8192, 'x'))), std::string::npos);
  EXPECT_EQ(body.find(std::string(8193, 'x')), std::string::npos);
}

TEST(ReportUploadTest, RequestHeadersAndLengthOfTheBody) {
  struct Case {
    std::string host;
    std::string hostHeader;
  };
  // The Host header drops a scheme and path but keeps a port.
  const Case cases[] = {
      {"reports.example.org", "reports.example.org"},
      {"http://reports.example.org/ignored/path", "reports.example.org"},
      {"127.0.0.1:8080", "127.0.0.1:8080"},
  };
  for (const Case& c : cases) {
    CrashUpload upload = Sample();
    upload.mHost = c.host;
    const std::string body = BuildUploadBody(upload);
    // Content-Length is the size of the body built separately here, and the request is the header
    // block followed directly by that body.
    EXPECT_EQ(BuildUploadRequest(upload),
              "POST /vantor_error.php HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" +
                  kB + "\r\nUser-Agent: Mozilla/4.0 (compatible; dravel)\r\nHost: " + c.hostHeader +
                  "\r\nContent-Length: " + std::to_string(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body)
        << c.host;
  }
}

}  // namespace
}  // namespace Kivo
