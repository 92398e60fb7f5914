/*
 * Frames messages for the crash socket. AppendField and SendMessage put a raw MessageHeader before
 * each payload, and SendAll writes the bytes out. On the reporter side, MessageReader::Next reads
 * a header, checks its magic and length, then reads the payload, which SplitField divides for
 * kField messages.
 */
#include "engine/crash/crash_protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Kivo::CrashProtocol {

void AppendField(std::string* out, const std::string& name, const std::string& value) {
  MessageHeader header;
  header.mType = kField;
  // The +1 counts the NUL between name and value, so "folder" with "/tmp" gives 6 + 1 + 4 = 11.
  header.mLength = static_cast<uint32_t>(name.size() + 1 + value.size());
  out->append(reinterpret_cast<const char*>(&header), sizeof(header));
  out->append(name);
  out->push_back('\0');
  out->append(value);
}

bool SendAll(int fd, const void* data, size_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    // A send of zero bytes also counts as failure, so the loop cannot spin on a dead peer.
    ssize_t n = send(fd, p, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool SendMessage(int fd, MessageType type, const void* payload, uint32_t length) {
  MessageHeader header;
  header.mType = type;
  header.mLength = length;
  return SendAll(fd, &header, sizeof(header)) && (length == 0 || SendAll(fd, payload, length));
}

bool MessageReader::ReadExactly(void* out, size_t length, int timeoutMs, Status* status) {
  char* p = static_cast<char*>(out);
  while (length > 0) {
    pollfd pfd{mFd, POLLIN, 0};
    int ready = poll(&pfd, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      *status = Status::kTimeout;
      return false;
    }
    // A poll error other than EINTR skips the read and, like a zero-byte read, is reported as end
    // of stream.
    ssize_t n = ready < 0 ? -1 : read(mFd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *status = Status::kEndOfStream;
      return false;
    }
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

MessageReader::Status MessageReader::Next(int timeoutMs, MessageType* type,
                                          std::string* payload) {
  MessageHeader header;
  Status status = Status::kMessage;
  if (!ReadExactly(&header, sizeof(header), timeoutMs, &status)) return status;
  // The length is checked before the payload is allocated, so a damaged header cannot claim more
  // than kMaxPayload bytes.
  if (header.mMagic != kMagic || header.mLength > kMaxPayload) return Status::kBadData;
  payload->assign(header.mLength, '\0');
  // A timeout inside the payload means the message was cut short, so it is reported as bad data
  // rather than as a plain timeout.
  if (header.mLength > 0 && !ReadExactly(payload->data(), header.mLength, timeoutMs, &status))
    return status == Status::kTimeout ? Status::kBadData : status;
  *type = static_cast<MessageType>(header.mType);
  return Status::kMessage;
}

bool SplitField(const std::string& payload, std::string* name, std::string* value) {
  // Only the first NUL splits; any later NULs stay in the value.
  size_t nul = payload.find('\0');
  if (nul == std::string::npos) return false;
  *name = payload.substr(0, nul);
  *value = payload.substr(nul + 1);
  return true;
}

}  // namespace Kivo::CrashProtocol
