// The weighing mechanics of the board: load cell, A/D counts, calibration, zero and tare.
//
// Weights are integers in display units (10^-decimals of the calibration unit, kg by default:
// with three decimals one unit is a gram). The load cell gives A/D counts in proportion to the
// load; the calibration (a zero count and a gain) turns counts back into a weight. At the
// factory the calibration matches the load cell exactly, so the display shows the load; the
// zero and span adjustments ("X", "P", "q", "Q") change it the way a real board's do.
#pragma once

#include <cstdint>

#include "model/random.h"

namespace pondus::board {

struct SpanData {
    int32_t fullWeight = 30000;       // capacity of scale 1
    int32_t calibrateWeight = 10000;  // the weight "P" and "q" expect on the platter
    int32_t secondWeight = 20000;     // the weight "Q" expects on the platter
    int32_t e2 = 10;                  // division of scale 1
    int32_t e1 = 5;                   // division of scale 0
};

enum class TareKind { None, OneTouch, Digital, Preset };

struct Reading {
    int64_t weight = 0;  // shown weight: net while a tare is active, else gross
    int64_t tare = 0;    // shown tare (0 without one)
    int32_t innerCount = 0;
    int32_t adCount = 0;
    bool stable = false;
    bool zero = false;
    bool overflow = false;
    bool underflow = false;
    TareKind tareKind = TareKind::None;
};

class Platter {
  public:
    // The load cell: counts with nothing on the platter and counts per display unit.
    static constexpr int64_t kCellZeroCount = 120000;
    static constexpr int64_t kCellGain = 20;

    explicit Platter(uint32_t seed) : random_(seed ^ 0x5EED5EEDu) {}

    // What lies on the platter; a change makes the reading move for settleMs.
    void setLoad(int64_t units, int64_t nowMs);
    int64_t load() const { return load_; }
    void setSettleMs(int64_t ms) { settleMs_ = ms; }
    int64_t settleMs() const { return settleMs_; }
    void setForcedMotion(bool on) { forcedMotion_ = on; }
    bool forcedMotion() const { return forcedMotion_; }
    void setForcedOverload(bool on) { forcedOverload_ = on; }
    bool forcedOverload() const { return forcedOverload_; }
    void setForcedUnderload(bool on) { forcedUnderload_ = on; }
    bool forcedUnderload() const { return forcedUnderload_; }

    void setScale(int scale) { scale_ = scale == 0 ? 0 : 1; }
    int scale() const { return scale_; }
    void setPounds(bool on) { pounds_ = on; }
    bool pounds() const { return pounds_; }

    const SpanData &span() const { return span_; }
    void setSpan(const SpanData &span) { span_ = span; }
    int64_t division() const;  // of the current scale, at least 1
    int64_t capacity() const;  // of the current scale

    // A reading at the given time. Readings while the platter moves carry jitter.
    Reading read(int64_t nowMs);
    bool stable(int64_t nowMs) const;

    // Zero setting: takes the present gross as zero when it lies within percent of the full
    // weight around the calibrated zero and the reading is stable.
    bool setZero(int percent, int64_t nowMs);
    void clearZero() { zeroOffset_ = 0; }
    // One-touch tare: the present gross becomes the tare; refused while moving, overloaded or
    // negative. A gross of zero clears the tare.
    bool tareOneTouch(int64_t nowMs);
    // Digital and preset tare: a keyed value (0 clears); refused above the full weight.
    bool tareValue(int64_t value, TareKind kind);
    void clearTare();
    TareKind tareKind() const { return tareKind_; }
    int64_t tare() const { return tare_; }  // as keyed or taken, before rounding to a division

    // Zero-point adjustment: the present count becomes the calibrated zero.
    bool adjustZero(int64_t nowMs);
    // Span adjustment: the present load is taken as the calibration weight. With check, a
    // change of the gain by more than 10 % is refused (a wrong weight on the platter).
    bool adjustSpan(bool check, int64_t nowMs);
    // Two-weight span adjustment: the first calibration weight, then the second.
    bool adjustFirstWeight(int64_t nowMs);
    bool adjustSecondWeight(int64_t nowMs);

    // Back to the factory calibration (zero count and gain of the load cell).
    void factoryCalibration();
    double gain() const { return gain_; }
    int64_t zeroCount() const { return zeroCount_; }

  private:
    int64_t rawCount(int64_t nowMs);            // with jitter while moving
    int64_t steadyRawCount() const;             // without
    double calibratedGross(int64_t raw) const;  // around the calibrated zero
    int64_t toShown(double units) const;        // unit conversion and rounding to the division

    Random random_;
    int64_t load_ = 0;
    int64_t settleUntilMs_ = 0;
    int64_t settleMs_ = 0;
    bool forcedMotion_ = false;
    bool forcedOverload_ = false;
    bool forcedUnderload_ = false;
    int scale_ = 0;
    bool pounds_ = false;
    SpanData span_;
    int64_t zeroCount_ = kCellZeroCount;
    double gain_ = kCellGain;
    double zeroOffset_ = 0;  // set by zero setting, in units
    TareKind tareKind_ = TareKind::None;
    int64_t tare_ = 0;  // in units
    bool firstWeightTaken_ = false;
    int64_t firstWeightRaw_ = 0;
};

}  // namespace pondus::board
