// One frame of the line as the traffic monitor shows it: the driver's PondusTraffic copied
// out of its post, and its texts (hexadecimal, kind, command, payload, status and meaning).
// No state, no widgets.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "pondus.h"

namespace demojol {

struct TrafficFrame {
    bool sent = false;
    int verdict = PONDUS_FRAME_TAKEN;
    std::uint64_t timeUs = 0;  // CLOCK_MONOTONIC
    bool secret = false;       // the driver masked a checksum frame's digits with '*'
    std::uint32_t skipped = 0;
    QByteArray bytes;
};

// A copy of the driver's record, which is valid during its post only; null gives an empty
// frame. The length is kept within the record's buffer.
TrafficFrame copyTraffic(const PondusTraffic *traffic);

// "02 57 54 03 56".
QString hexText(const QByteArray &bytes);

struct FrameText {
    QString kind;     // "weight", "read request", "write command", "read reply", ...
    QString command;  // the command letter and its name, or empty
    QString payload;  // printable characters, others as <hh>; masked digits stay '*'
    QString status;   // a reply's status character and its meaning, or empty
    QString verdict;  // empty for a frame taken; "dropped: check byte", ...
};

FrameText describeFrame(const TrafficFrame &frame);

// The command letter of a write command the program sent ('T' for 02 57 54 03 ..); 0 for
// any other frame.
char writeCommandOf(const TrafficFrame &frame);

// The name of a write command for the operator ("one-touch tare"), or its letter.
QString writeCommandName(char command);

// The frame as one line of a saved traffic file: time, direction, hex, and what it is.
QString trafficLine(const TrafficFrame &frame, const QString &time);

}  // namespace demojol
