// The frames the host sends: the five-byte read request and the write-command frame,
// the decimal digit fields of their payloads, and the text of their log entries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/frame_text.h"

namespace pondus {

inline constexpr uint8_t kXon = 0x11;
inline constexpr uint8_t kXoff = 0x13;
inline constexpr size_t kWriteFrameCapacity = 48;
inline constexpr size_t kMaxPayload = kWriteFrameCapacity - 5;

std::array<uint8_t, 5> buildReadRequest(int adType, uint8_t command);

// Builds 0x02 'W' command payload 0x03 BCC into out; returns the frame length, or 0 when
// length is above kMaxPayload. A length below 1 sends no payload.
size_t buildWriteFrame(int adType, uint8_t command, const uint8_t *payload, int length,
                       uint8_t (&out)[kWriteFrameCapacity]);

// Writes count decimal digits of value, most significant first, zero-padded; digits
// above count places are dropped. No terminator.
void formatDecimal(char *buffer, unsigned long long value, int count);

// "0x2,0x52,0x46,0x3,0x17": the log entry of a read request.
std::string readRequestLogText(const std::array<uint8_t, 5> &frame);

// Whether byte i of a written frame is a secret: the payload and block check of the
// checksum frames ("*" and "d"), so that the command byte, the length and the end byte stay
// visible wherever frames are shown.
bool secretFrameByte(const uint8_t *frame, size_t length, size_t i);

// "0x2,0x57,0x54,0x3,0x23,": the log entry of a write frame, its secret bytes masked as
// "0x**,".
std::string writeFrameLogText(const uint8_t *frame, size_t length);

}  // namespace pondus
