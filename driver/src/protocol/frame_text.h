// Bounded access to received frames: every receive path hands a frame over as its bytes followed
// by zero bytes, and the parsers look ahead past fields (a marker here, a status there). These
// helpers treat every position at or past the frame's length as a zero byte, so no frame, however
// damaged, can make a parser read outside the caller's buffer.
#ifndef PONDUS_PROTOCOL_FRAME_TEXT_H
#define PONDUS_PROTOCOL_FRAME_TEXT_H

#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pondus {

constexpr uint8_t kStartByte = 0x02;
constexpr uint8_t kEndByte = 0x03;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr size_t kNotFound = static_cast<size_t>(-1);

// Count and status texts pass through 32-byte buffers: at most 31 characters survive.
constexpr size_t kFieldTextBuffer = 32;

// The first start or end byte of bytes[0, n), or n when there is none: sixteen bytes at a time
// where the processor allows it. The two differ only in their lowest bit.
inline size_t findStartOrEnd(const uint8_t *bytes, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i highBits = _mm_set1_epi8(static_cast<char>(0xFE));
    const __m128i startByte = _mm_set1_epi8(static_cast<char>(kStartByte));
    for (; i + 16 <= n; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        const int found =
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(chunk, highBits), startByte));
        if (found != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found)));
    }
#endif
    for (; i < n; ++i) {
        if ((bytes[i] & 0xFE) == kStartByte) return i;
    }
    return n;
}

inline uint8_t byteAt(const uint8_t *frame, size_t length, size_t index) {
    return index < length ? frame[index] : 0;
}

// Position of the first `wanted` byte at or after `from`, or kNotFound. The search ends at
// `length` and at the first zero byte: the receive buffer is zero after the frame, and a zero
// byte inside a frame ends its text the same way.
size_t findByte(const uint8_t *frame, size_t length, size_t from, uint8_t wanted);

// Copies frame[from, to) into `out`, zero-filled first and cut to capacity - 1 characters so the
// text stays zero-terminated. An empty or reversed range gives an empty text. Returns the number
// of characters copied.
size_t copyText(const uint8_t *frame, size_t length, size_t from, size_t to, char *out,
                size_t capacity);

// The leading decimal number of the first n characters of text (or up to its zero byte), read the
// way atoi reads it: leading white space, an optional sign, digits; 0 when there is none. A number
// beyond the 32-bit range saturates instead of wrapping.
int32_t leadingDecimal(const char *text, size_t n);

}  // namespace pondus

#endif  // PONDUS_PROTOCOL_FRAME_TEXT_H
