// What the receive thread of the Zantor, Telvo, Sivra and Quavin boards does with a complete
// frame, as pure code: it updates the thread's working record and says which notifications the
// frame calls for. The thread applies the events to the shared state and posts them.
#ifndef PONDUS_PROTOCOL_RECEIVE_DISPATCH_H
#define PONDUS_PROTOCOL_RECEIVE_DISPATCH_H

#include <cstddef>
#include <cstdint>

#include "pondus.h"
#include "protocol/frame_cutter.h"

namespace pondus {

// What one frame produced. Payloads are laid out as the notifications carry them.
struct ReceiveEvents {
    bool weight = false;  // WM_SCALE_WEIGHT with the working record copied to the current record
    bool countsOnly = false;  // that frame was a count-mode frame: weight and tare are older
    int dataLength = 0;   // 0 none, else WM_SCALE_DATALEN with 1 (short form) or 2 (long form)
    bool spec = false;    // WM_SCALE_SPEC: result code, then the 40-byte configuration block
    uint8_t specPayload[41] = {};
    bool adVersion = false;  // WM_SCALE_ADVERSION: result code, three version bytes
    uint8_t adVersionPayload[4] = {};
    bool carNo = false;  // WM_SCALE_CARNO: result code, eight bytes
    uint8_t carNoPayload[9] = {};
    bool writeAck = false;  // WM_SCALE_WRITEACK: the board's result code ('0' accepted)
    uint8_t writeAckStatus = 0;
    bool span = false;  // WM_SCALE_SPAN
    SpanData spanPayload = {};
    bool session = false;  // a session number arrived: store it and set sessionReady; no post
    char sessionNumber[9] = {};
};

// What one weight frame produced: the part of ReceiveEvents a weight frame can set.
struct WeightEvents {
    bool weight = false;
    bool countsOnly = false;
    int dataLength = 0;
};

class ReceiveDispatcher {
  public:
    // The working record starts cleared, as at every start of the receive thread.
    explicit ReceiveDispatcher(int adType);

    // frame: frame[0] the start byte, frame[k] the end byte (k + 1 bytes), cls its class.
    // Weight frames update the working record and, for AD types 0, 3 and 4, the form flag; a
    // weight frame is reported even when it fails to parse part way. Read replies are routed by
    // k: 43 configuration block, 6 A/D version, 31 span data, 11 car number (AD types 0, 3, 4) or
    // session number (other types, result code '0' only); other lengths are ignored. Write
    // acknowledgements are reported whatever their length. A weight frame's layout, when the
    // cutter checked it for this family, saves looking for its fields again.
    ReceiveEvents dispatch(const uint8_t *frame, size_t k, FrameClass cls,
                           const WeightFrameLayout *layout = nullptr);

    // The same for a weight frame (cls WeightMode or CountMode) alone, without the payloads of
    // the other frames: what the receive thread calls for every reading.
    WeightEvents dispatchWeight(const uint8_t *frame, size_t k, FrameClass cls,
                                const WeightFrameLayout *layout = nullptr);

    const ScaleData &workingRecord() const { return working_; }

    // The family may change while the stream runs; the next frame follows it.
    int adType() const { return adType_; }
    void setAdType(int adType) { adType_ = adType; }

    // True after a short-form weight frame was reported, false after a long-form one. It outlives
    // the thread: the thread seeds it from the driver's state when it starts.
    bool dataLengthShort() const { return dataLengthShort_; }
    void setDataLengthShort(bool isShort) { dataLengthShort_ = isShort; }

  private:
    void dispatchReadReply(const uint8_t *frame, size_t length, size_t k, ReceiveEvents &events);

    int adType_;
    ScaleData working_{};
    bool dataLengthShort_ = false;
};

}  // namespace pondus

#endif  // PONDUS_PROTOCOL_RECEIVE_DISPATCH_H
