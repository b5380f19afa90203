/*
 * Simulates a scale from load to reading. The load becomes a raw count, with jitter while it
 * settles. The calibration (zeroCount_ and gain_) turns the count back into units, and read()
 * takes off the zero offset, rounds to the division and derives the flags. The adjustments move
 * that calibration using the jitter-free count and are refused while the platter moves. The
 * second-weight adjustment needs a first weight taken since the last zero adjustment or factory
 * reset.
 */
#include "model/platter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace pondus::board {
namespace {

constexpr double kPoundsPerKilogram = 2.20462262;
constexpr double kMinimumGain = 0.1;  // counts per unit: below it the weight was not there
constexpr int64_t kOverloadDivisions = 9;
constexpr int64_t kUnderloadDivisions = 20;
constexpr int64_t kJitterDivisions = 3;

// Saturates instead of wrapping, so an extreme load still gives a count of the right sign.
int32_t clampCount(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

void Platter::setLoad(int64_t units, int64_t nowMs) {
    // Setting the same load again does not restart the settling time.
    if (units == load_) return;
    load_ = units;
    settleUntilMs_ = nowMs + settleMs_;
}

int64_t Platter::division() const {
    const int64_t e2 = std::max<int64_t>(span_.e2, 1);
    if (scale_ == 0 && span_.e1 > 0) return span_.e1;
    return e2;
}

int64_t Platter::capacity() const {
    // Scale 0 is the fine range of a dual-range board: as many divisions as scale 1, each e1.
    if (scale_ == 0 && span_.e1 > 0 && span_.e1 < span_.e2) {
        // With the default span this is 30000 * 5 / 10 = 15000. The product is formed in 64 bits,
        // before the division, so a large full weight does not overflow.
        return int64_t{span_.fullWeight} * span_.e1 / span_.e2;
    }
    return span_.fullWeight;
}

bool Platter::stable(int64_t nowMs) const {
    return !forcedMotion_ && nowMs >= settleUntilMs_;
}

int64_t Platter::steadyRawCount() const {
    return kCellZeroCount + load_ * kCellGain;
}

int64_t Platter::rawCount(int64_t nowMs) {
    const int64_t raw = steadyRawCount();
    if (stable(nowMs)) return raw;
    // With a division of 5 the jitter is up to 3 * 5 * 20 = 300 counts either way, which is 15
    // units at the factory gain.
    return raw + random_.around(kJitterDivisions * division() * kCellGain);
}

double Platter::calibratedGross(int64_t raw) const {
    return static_cast<double>(raw - zeroCount_) / gain_;
}

int64_t Platter::toShown(double units) const {
    const double value = pounds_ ? units * kPoundsPerKilogram : units;
    const int64_t e = division();
    // Rounds to the nearest multiple of the division: 1238 with a division of 5 gives 247.6, then
    // 248, then 1240.
    return std::llround(value / static_cast<double>(e)) * e;
}

Reading Platter::read(int64_t nowMs) {
    Reading r;
    const int64_t raw = rawCount(nowMs);
    const double gross = calibratedGross(raw) - zeroOffset_;
    const int64_t e = division();
    const int64_t shownGross = toShown(gross);
    r.tareKind = tareKind_;
    r.tare = tareKind_ == TareKind::None ? 0 : toShown(static_cast<double>(tare_));
    // Gross and tare are rounded separately, so the net is a whole number of divisions too.
    r.weight = shownGross - r.tare;
    r.stable = stable(nowMs);
    // Zero means within a quarter of a division: with a division of 5, at most 1.25 units either
    // way.
    r.zero = std::abs(gross) * 4 <= static_cast<double>(e);
    r.overflow =
        forcedOverload_ || gross > static_cast<double>(capacity() + kOverloadDivisions * e);
    r.underflow = forcedUnderload_ || gross < static_cast<double>(-kUnderloadDivisions * e);
    r.innerCount = clampCount(raw - zeroCount_);
    r.adCount = clampCount(raw);
    return r;
}

bool Platter::setZero(int percent, int64_t nowMs) {
    if (!stable(nowMs)) return false;
    const double gross = calibratedGross(steadyRawCount());
    // The gross is measured from the calibrated zero, without the offset in force, so repeated
    // zero settings cannot creep beyond the limit. With a full weight of 30000 and 2 percent the
    // limit is 600 units.
    if (std::abs(gross) * 100 > static_cast<double>(span_.fullWeight) * percent) return false;
    zeroOffset_ = gross;
    return true;
}

bool Platter::tareOneTouch(int64_t nowMs) {
    if (!stable(nowMs) || forcedOverload_ || forcedUnderload_) return false;
    const Reading r = read(nowMs);
    if (r.overflow || r.underflow) return false;
    const double gross = calibratedGross(steadyRawCount()) - zeroOffset_;
    const int64_t e = division();
    const int64_t rounded = std::llround(gross / static_cast<double>(e)) * e;
    if (rounded < 0) return false;
    if (rounded == 0) {
        clearTare();
    } else {
        tare_ = rounded;
        tareKind_ = TareKind::OneTouch;
    }
    return true;
}

bool Platter::tareValue(int64_t value, TareKind kind) {
    if (value < 0 || value > span_.fullWeight) return false;
    if (value == 0) {
        clearTare();
    } else {
        tare_ = value;
        tareKind_ = kind;
    }
    return true;
}

void Platter::clearTare() {
    tare_ = 0;
    tareKind_ = TareKind::None;
}

bool Platter::adjustZero(int64_t nowMs) {
    if (!stable(nowMs)) return false;
    zeroCount_ = steadyRawCount();
    zeroOffset_ = 0;
    // A first weight taken against the old zero no longer counts.
    firstWeightTaken_ = false;
    clearTare();
    return true;
}

bool Platter::adjustSpan(bool check, int64_t nowMs) {
    if (!stable(nowMs) || span_.calibrateWeight <= 0) return false;
    // The span is measured from the zero in force, including a zero setting.
    const double reference = static_cast<double>(zeroCount_) + zeroOffset_ * gain_;
    // At the factory calibration, 10000 units on the platter give (320000 - 120000) / 10000 = 20
    // counts per unit.
    const double gain = (static_cast<double>(steadyRawCount()) - reference) / span_.calibrateWeight;
    if (gain < kMinimumGain) return false;
    if (check && std::abs(gain / gain_ - 1.0) > 0.10) return false;
    // The zero setting is folded into the zero count, so the offset must be cleared or it would be
    // subtracted twice.
    zeroCount_ = std::llround(reference);
    zeroOffset_ = 0;
    gain_ = gain;
    clearTare();
    return true;
}

bool Platter::adjustFirstWeight(int64_t nowMs) {
    if (!adjustSpan(false, nowMs)) return false;
    firstWeightTaken_ = true;
    firstWeightRaw_ = steadyRawCount();
    return true;
}

bool Platter::adjustSecondWeight(int64_t nowMs) {
    const int64_t first = span_.calibrateWeight;
    const int64_t second = span_.secondWeight;
    // Equal weights would make the gain below a division by zero.
    if (!stable(nowMs) || !firstWeightTaken_ || first == second) return false;
    // Two points fix both the gain and the zero count.
    const double gain = static_cast<double>(steadyRawCount() - firstWeightRaw_) /
                        static_cast<double>(second - first);
    if (gain < kMinimumGain) return false;
    // Runs the line back to no load: counts of 320000 at 10000 and 520000 at 20000 give a gain of
    // 20 and a zero count of 320000 - 200000 = 120000.
    zeroCount_ = std::llround(static_cast<double>(firstWeightRaw_) - first * gain);
    zeroOffset_ = 0;
    gain_ = gain;
    firstWeightTaken_ = false;
    clearTare();
    return true;
}

void Platter::factoryCalibration() {
    zeroCount_ = kCellZeroCount;
    gain_ = kCellGain;
    zeroOffset_ = 0;
    firstWeightTaken_ = false;
    clearTare();
}

}  // namespace pondus::board
