/*
 * pondus: driver for the A/D board of a retail weighing scale on an RS-232 line.
 *
 * One port and one board per process. The board family is chosen with setADtype,
 * the port is opened with openScale (settings from "./pondus.ini", section "config"),
 * the weight stream runs with startScale / startScaleWnd and ends with stopScale.
 * Every function returns a result code and never throws; unless said otherwise,
 * 0 means success and -1 failure.
 *
 * Waiting. The getters (getScaleData, getScaleDataProperties, isReadingCurrent, getPort,
 * getPortName, getLastOpenError, getLineStatistics, showVersion, getScaleErrorMessage,
 * listPorts) never wait for the line. An export that sends bytes waits its turn for the line
 * behind the transmissions of other threads, served in the order they came, for as long as
 * they go on; then the port taking its bytes may take at most 2 s plus their time on the wire
 * (the protocol's pauses apart). When the line stalls for that bound (no transmission ends,
 * or the port takes nothing: a stalled USB device, a line nobody reads) it fails with -1,
 * never hangs. stopScale ends such a wait at once and its
 * own XOFF waits at most 50 ms. A write cut short leaves part of a frame on the line; the
 * next transmission first closes that frame (an empty frame, or a check byte that refuses
 * it), so the board takes the flow bytes after it as flow control and never runs a command
 * the host did not send whole.
 *
 * Threads. Every export may be called from any thread at any time. Calls that change the
 * same state take effect one after the other: two openScale calls each open their port, and
 * the one that finishes last is the driver's (the same device twice fails as busy); a start
 * and a stop from two threads leave the stream as the later of the two left it; setADtype
 * during a stream makes the next frame read by the new family's rules.
 *
 * Receivers. The window's post (startScaleWnd) and the traffic receiver's post
 * (setTrafficWindow) run on threads of the driver's own and may call any export, in any
 * combination and at the same time, without deadlock. A call that ends or replaces the
 * thread that posts takes effect when that post returns (stopScale returns before the thread
 * has ended). exit() inside either post ends the process with its status: the driver asks its
 * threads to end and gives them a moment.
 *
 * Usable from C and C++.
 */
#ifndef PONDUS_H
#define PONDUS_H

#include <stdint.h>

/*
 * Linux: libpondus.so; the notifications are calls of a PondusWindow's post.
 * Windows: pondus.dll; the notifications are window messages, PostMessageA(window, message,
 * payload pointer, lParam), to the HWND given to startScaleWnd and setTrafficWindow. Every
 * export is a plain C function with the __cdecl calling convention (the caller removes the
 * arguments) and an undecorated name, for 32-bit and 64-bit programs alike.
 */
#if defined(_WIN32)
#include <windows.h>
#if defined(PONDUS_BUILDING_LIBRARY)
#define PONDUS_API __declspec(dllexport)
#elif defined(PONDUS_STATIC)
#define PONDUS_API
#else
#define PONDUS_API __declspec(dllimport)
#endif
#define PONDUS_CALL __cdecl
#else
#if defined(PONDUS_BUILDING_LIBRARY)
#define PONDUS_API __attribute__((visibility("default")))
#else
#define PONDUS_API
#endif
#define PONDUS_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Board families (AD types). */
#define AD_TYPE_ZANTOR 0
#define AD_TYPE_TELVO 1
#define AD_TYPE_ORVEL 2
#define AD_TYPE_SIVRA 3
#define AD_TYPE_QUAVIN 4

/* Notifications posted to the application's window. wParam points at the payload. */
#define WM_SCALE_WEIGHT 5624    /* ScaleData (68 bytes): the current reading */
#define WM_SCALE_SPEC 5625      /* 41 bytes: result code, then the 40-byte ScaleSpec */
#define WM_SCALE_ADVERSION 5626 /* 4 bytes: result code, three version bytes */
#define WM_SCALE_CARNO 5627     /* 9 bytes: result code, eight bytes */
#define WM_SCALE_WRITEACK 5628  /* 1 byte: result code ('0' accepted) */
#define WM_SCALE_SPAN 5629      /* SpanData (five 32-bit integers) */
#define WM_SCALE_DATALEN 5630   /* int32: 1 short form, 2 long form */
#define WM_SCALE_LINK 5631      /* int32: 0 port lost (offline), 1 port back (online) */
#define WM_SCALE_TRAFFIC 5632   /* PondusTraffic: a frame sent or received (setTrafficWindow) */

/* lParam is 0 unless said here.
 * WM_SCALE_WEIGHT: 0 for a reading from a valid weight frame; PONDUS_READING_STALE, once,
 * when the reading stops being current (see isReadingCurrent): the record then has stable 0.
 * A receiver that ignores lParam sees a record that is not stable.
 * WM_SCALE_LINK: the state itself, 0 offline or 1 online, so a message read late still says
 * what it said when it was posted (wParam points at the latest state, as before). */
#define PONDUS_READING_STALE 1

/* A WM_SCALE_WEIGHT payload is a snapshot of its own, valid until this many more weight
 * notifications have been posted: a window procedure that reads it late (on Windows, a
 * queued message) never sees two frames mixed within that bound. */
#define PONDUS_WEIGHT_POSTS_VALID 1023

/* The latest reading: 68 bytes, fixed layout, little-endian 32-bit fields. */
typedef struct ScaleData {
    char weight[9]; /* weight text, zero-terminated, at most 8 characters */
    char tare[9];   /* tare text, zero-terminated, at most 8 characters */
    char filler[2]; /* always zero */
    int32_t overflow;
    int32_t underflow;
    int32_t reserved1; /* always 0 */
    int32_t stable;
    int32_t zero;
    int32_t digTare;
    int32_t net;
    int32_t span;
    int32_t innerCount;
    int32_t adCount;
    int32_t reserved2; /* always 0 */
    int32_t presetTare;
} ScaleData;

/* Span (calibration) data; also the payload of WM_SCALE_SPAN. */
typedef struct SpanData {
    int32_t fullWeight;
    int32_t calibrateWeight;
    int32_t secondWeight;
    int32_t e2;
    int32_t e1;
} SpanData;

/* The board's 40-byte configuration block: 20 items of two hexadecimal digit characters. */
typedef struct ScaleSpec {
    char bytes[40];
} ScaleSpec;

/*
 * Where the driver posts its notifications, side by side for the two systems:
 *
 *   Windows: int startScaleWnd(HWND window);           messages posted with PostMessageA
 *   Linux:   int startScaleWnd(PondusWindow *window);  post called on the driver's thread
 *
 * The payload is the driver's own, valid until the next notification of the same kind
 * (WM_SCALE_WEIGHT: PONDUS_WEIGHT_POSTS_VALID more; WM_SCALE_TRAFFIC: 255 more): copy it
 * when the message is handled later (on Windows, in the window procedure, read it at once).
 *
 * Linux: post is called on the driver's receive thread and should return at once. It may
 * call any export (see "Receivers" above); a command called from post holds up the receive
 * path for as long as it takes (a second and more).
 */
#if defined(_WIN32)
typedef HWND PondusWindowHandle;
#else
typedef struct PondusWindow {
    void (*post)(void *context, unsigned int message, uintptr_t wParam, intptr_t lParam);
    void *context;
} PondusWindow;
typedef PondusWindow *PondusWindowHandle;
#endif

#ifdef __cplusplus
#define PONDUS_STATIC_ASSERT static_assert
#else
#define PONDUS_STATIC_ASSERT _Static_assert
#endif
PONDUS_STATIC_ASSERT(sizeof(ScaleData) == 68, "ScaleData is 68 bytes");
PONDUS_STATIC_ASSERT(__builtin_offsetof(ScaleData, tare) == 9, "tare at 9");
PONDUS_STATIC_ASSERT(__builtin_offsetof(ScaleData, overflow) == 20, "overflow at 20");
PONDUS_STATIC_ASSERT(__builtin_offsetof(ScaleData, underflow) == 24, "underflow at 24");
PONDUS_STATIC_ASSERT(__builtin_offsetof(ScaleData, stable) == 32, "stable at 32");
PONDUS_STATIC_ASSERT(__builtin_offsetof(ScaleData, zero) == 36, "zero at 36");
PONDUS_STATIC_ASSERT(__builtin_offsetof(ScaleData, digTare) == 40, "digTare at 40");
PONDUS_STATIC_ASSERT(__builtin_offsetof(ScaleData, net) == 44, "net at 44");
PONDUS_STATIC_ASSERT(__builtin_offsetof(ScaleData, span) == 48, "span at 48");
PONDUS_STATIC_ASSERT(__builtin_offsetof(ScaleData, innerCount) == 52, "innerCount at 52");
PONDUS_STATIC_ASSERT(__builtin_offsetof(ScaleData, adCount) == 56, "adCount at 56");
PONDUS_STATIC_ASSERT(__builtin_offsetof(ScaleData, reserved2) == 60, "reserved2 at 60");
PONDUS_STATIC_ASSERT(__builtin_offsetof(ScaleData, presetTare) == 64, "presetTare at 64");
PONDUS_STATIC_ASSERT(sizeof(SpanData) == 20, "SpanData is five 32-bit integers");
PONDUS_STATIC_ASSERT(sizeof(ScaleSpec) == 40, "ScaleSpec is 40 bytes");
#undef PONDUS_STATIC_ASSERT

/* ---- Settings, port and lifecycle ---------------------------------------------- */

/* Chooses the board family (0..4); other values are ignored. Returns type unchanged.
 * Call before openScale. During a stream the next frame is read by the new family's rules;
 * a change to or from Orvel replaces the receive thread by the other kind (the Orvel link or
 * the frame cutter), posting to the same window, as a new start without XON does: input that
 * arrived before is dropped and the last reading is old. */
PONDUS_API int PONDUS_CALL setADtype(int type);

/* Reads section "config" of "./pondus.ini" (com_port, BaudRate, DataBits, Parity,
 * StopBits, LogWrite, WeightCheck) and opens the port exclusively. com_port is COMn
 * (/dev/ttyS<n-1>) or an absolute device path. The Orvel family always uses 38400 8E1.
 * Input that arrived before the open is dropped. WeightCheck says whether the byte after a
 * weight frame's end byte (its block check) is verified: "on" from the first frame, "off"
 * never, "auto" (the default) as the board shows. Under auto the driver learns the board:
 * until it has decided, every frame is shown, but one whose byte does not follow the family's
 * rule is never returned by readStableWeight; after 8 consecutive well-formed weight frames
 * whose byte follows the rule it is verified as with "on", after 8 whose byte does not it is
 * not verified, as with "off". What was learned holds while the port stays open, across stops
 * and starts; it is learned afresh after openScale, after the port is lost and reopened,
 * and for another family. A frame that fails a verified check is dropped. Returns 0, or -1 on
 * any failure (see getLastOpenError). Opened while a stream runs, the new port is read
 * from then on; a frame begun on the old port is never completed by the new one. */
PONDUS_API int PONDUS_CALL openScale(void);

/* Copies exactly 6 bytes: the first five characters of the configured port name,
 * zero-filled. buffer must hold 6 bytes. Returns 0, or -1 for a null buffer. */
PONDUS_API int PONDUS_CALL getPort(char *buffer);

/* Copies the whole configured port name (at most size-1 characters and a zero).
 * Returns its length, or -1 for a null buffer or a size below 1. */
PONDUS_API int PONDUS_CALL getPortName(char *buffer, int size);

/* Writes the 15 bytes "Zantor DLL v3.3" without a terminator. Returns 0, or -1 for null. */
PONDUS_API int PONDUS_CALL showVersion(char *buffer);

/* Static English text for a board status or driver code: 0 "OK" .. 5 "Span switch OFF";
 * anything else "Other". */
PONDUS_API const char *PONDUS_CALL getScaleErrorMessage(unsigned int index);

/* Why the last openScale failed, as a short English text: no such device; permission
 * denied (naming the group that owns the device); busy, already in use; not a serial
 * port; a setting the port refused. Also why the last start failed when the receive
 * thread could not get its wake-up descriptor (too many open files). Empty after a
 * successful open. The text stays valid until the next call of getLastOpenError on the
 * same thread. */
PONDUS_API const char *PONDUS_CALL getLastOpenError(void);

/* Stops a running stream (sending XOFF) and closes the port. The pauses and waits of
 * calls still running on other threads end at once, and after exitScale returns no byte
 * of such a call reaches any port. Always 0. Called from inside a post, the thread that
 * posts ends when the post returns. */
PONDUS_API int PONDUS_CALL exitScale(void);

/* ---- Transmission ---------------------------------------------------------------- */

/* Sends one flow-control byte: 17 (XON) resumes the board's stream, 19 (XOFF) pauses it.
 * Any other value returns -1 and sends nothing. The flow byte that went out last, in the
 * order of the line (by this call, a start, a stop or a command; during an outage the one
 * last asked for), is the flow state a reconnect restores, before any other byte reaches
 * the reopened port. */
PONDUS_API int PONDUS_CALL ScaleXonOff(int type);

/* ---- Weight stream ---------------------------------------------------------------- */

/* Sends XON, waits 200 ms and starts the receive thread without a window (poll with
 * getScaleData). Orvel: starts the Orvel link, no XON. Returns 0; -1 when the XON byte
 * cannot be written or the thread cannot be created (-17 for the Orvel link).
 * A start while the stream runs replaces the running thread: the old thread has ended
 * before input is dropped and the last reading marked as old. During an outage (the port
 * lost under a stream and not yet back) the start succeeds and keeps reopening the port;
 * its XON is sent when the port is back.
 * May be called from inside post: the old thread then ends when post returns. */
PONDUS_API int PONDUS_CALL startScale(void);

/* Starts the receive thread (Orvel: the link) posting notifications to window (NULL: the
 * thread runs and posts nothing; poll with getScaleData); sends nothing: the board streams
 * once the application sends XON. On Linux the structure is copied; on Windows window is
 * the HWND of a window (or a message-only window) whose thread runs a message loop.
 * Returns 0, -1 (-17 for Orvel) when the thread cannot be created. Input that arrived
 * while no stream ran is dropped. During an outage it posts WM_SCALE_LINK 0 to the new
 * window and keeps reopening the port. May be called from inside post, as startScale. */
PONDUS_API int PONDUS_CALL startScaleWnd(PondusWindowHandle window);

/* Ends the receive thread (returns after it has ended) and sends XOFF. The pauses and
 * waits of calls running on other threads end at once, and those calls send nothing more
 * (no XON one second after a command). Returns 0 when the XOFF byte was written, else -1
 * (it waits at most 50 ms for a line that takes nothing). The port stays open. Called from
 * inside either post, the thread ends when post returns. */
PONDUS_API int PONDUS_CALL stopScale(void);

/* Copies the current reading (68 bytes, consistent) to destination and returns
 * destination; null for a null destination. All zero until the first frame. A reading that
 * is not current (isReadingCurrent 0) is copied with stable 0. */
PONDUS_API void *PONDUS_CALL getScaleData(void *destination);

/* 1 while valid weight frames confirm the current reading, else 0: no stream runs, the line
 * is down, a weight frame was dropped since the last valid one (check byte, malformed,
 * damaged), or no valid weight frame came within the freshness bound. The bound is three
 * times the recent interval between valid weight frames, at least 300 ms and at most 1 s
 * (1 s until two frames have come). Never waits. */
PONDUS_API int PONDUS_CALL isReadingCurrent(void);

/* 1 while the last weight frame of a Zantor, Sivra or Quavin board had the counts block
 * (long form) or none was seen, 0 after a short-form frame. */
PONDUS_API int PONDUS_CALL getScaleDataProperties(void);

/* Results of readStableWeight. */
#define PONDUS_STABLE_OK 0
#define PONDUS_STABLE_BAD_ARGUMENT (-1) /* destination is null */
#define PONDUS_STABLE_NOT_RUNNING (-2)  /* no stream is running (or it stopped) */
#define PONDUS_STABLE_TIMEOUT (-3)      /* no stable reading within timeoutMs */

/* The weight to sell by: waits up to timeoutMs for a reading that is stable, neither
 * over- nor underflowed and has a weight (an inner-count reading has none), copies it to
 * destination and returns 0. Only readings the board sent since the stream started and
 * while the line was up count: the last reading before a stop or a lost line never does,
 * nor one that is not current (isReadingCurrent). A time-out of 0 answers from the current
 * reading at once, and so does a call from inside the window's post, whatever its time-out
 * (the readings it would wait for come from the thread that post holds). Waits on the
 * receive path, without polling. */
PONDUS_API int PONDUS_CALL readStableWeight(ScaleData *destination, int timeoutMs);

/* ---- Board commands -----------------------------------------------------------------
 * Each stops the board's stream (XOFF; for Orvel write commands RTS is raised instead),
 * waits (50 ms before a read request, 100 ms before a write command) and sends one frame.
 * XOFF (or RTS), the pause and the frame are one transmission: no byte or RTS change of
 * another thread lands inside it.
 * "Resumes" below: the function then sleeps 1000 ms and sends XON itself; the others leave
 * the stream stopped until the caller sends ScaleXonOff(17).
 * Result: 0 when the frame was written, -1 when not (no port, a refused argument, a line
 * that took nothing within the bound, a stop meanwhile).
 * The board's verdict arrives later as WM_SCALE_WRITEACK (status '0' accepted). The Orvel
 * link delivers weights, write acknowledgements and the session number only: an Orvel board's
 * configuration, version and span replies are not posted. */

/* "U", 8 digits (Telvo: last 6); resumes; value >= 0. A value of more than 8 digits is
 * sent as its last 8 (as setPresetTare). */
PONDUS_API int PONDUS_CALL setDigitalTare(int value);
PONDUS_API int PONDUS_CALL setOneTouchTare(void);      /* "T"; resumes */
PONDUS_API int PONDUS_CALL setPresetTare(int value);   /* "u", 8 digits; value >= 0 */
PONDUS_API int PONDUS_CALL switchScale(int scale);     /* "S" "0" for 0, "1" otherwise; resumes */
PONDUS_API int PONDUS_CALL zeroReset(void);            /* "Z"; resumes */
PONDUS_API int PONDUS_CALL zeroResetPowerOn(void);     /* "z" */
/* "C" with the 40 bytes of spec; resumes. A null spec sends nothing and returns 0. */
PONDUS_API int PONDUS_CALL setScaleConfiguration(const ScaleSpec *spec);
PONDUS_API int PONDUS_CALL readScaleConfiguration(void); /* read "C" -> WM_SCALE_SPEC; resumes */
PONDUS_API int PONDUS_CALL readAdVersion(void);          /* read "F" -> WM_SCALE_ADVERSION; resumes */
PONDUS_API int PONDUS_CALL readSpanData(void);           /* read "D" -> WM_SCALE_SPAN; resumes */
/* "D" with the span data: 28 digits for Zantor, Sivra, Quavin (%08d full, calibrate,
 * second, %02d e2, e1), 20 for Telvo, Orvel (%06d calibrate, full, %04d e2, e1).
 * -1 and nothing sent for a null span or a value that does not fit its field. */
PONDUS_API int PONDUS_CALL sendDCmd(const SpanData *span);
PONDUS_API int PONDUS_CALL sendqCmd(void);             /* "q": first calibration weight is on */
PONDUS_API int PONDUS_CALL sendQCmd(void);             /* "Q": second calibration weight is on */
PONDUS_API int PONDUS_CALL sendPCmd(void);             /* "P": span adjustment with the calibration weight */
PONDUS_API int PONDUS_CALL setAutoSpan(void);          /* second name of sendPCmd */
PONDUS_API int PONDUS_CALL setAutoSpanWithCheck(void); /* "p" */
PONDUS_API int PONDUS_CALL sendXCmd(void);             /* "X": zero-point adjustment, platter empty */
PONDUS_API int PONDUS_CALL setZeroAdjust(void);        /* second name of sendXCmd */
PONDUS_API int PONDUS_CALL sendICmd(void);             /* "I": inner-count output */
PONDUS_API int PONDUS_CALL setIrCountMode(void);       /* second name of sendICmd */
PONDUS_API int PONDUS_CALL sendNCmd(void);             /* "N": weight output */
PONDUS_API int PONDUS_CALL setWeightMode(void);        /* second name of sendNCmd */
PONDUS_API int PONDUS_CALL setKgMode(void);            /* "G" */
PONDUS_API int PONDUS_CALL setLbMode(void);            /* "L" */
PONDUS_API int PONDUS_CALL setRegMode(void);           /* "M" */
PONDUS_API int PONDUS_CALL setPrepackMode(void);       /* "K" */
PONDUS_API int PONDUS_CALL setDefaultSetting(void);    /* "f": factory default; resumes */
PONDUS_API int PONDUS_CALL startOrvel(void);           /* "A" */
PONDUS_API int PONDUS_CALL stopOrvel(void);            /* "B" */
PONDUS_API int PONDUS_CALL regModeOrvel(void);         /* "M" "0" */
PONDUS_API int PONDUS_CALL packModeOrvel(void);        /* "M" "F" */
PONDUS_API int PONDUS_CALL switchScaleOrvel(int scale); /* "L" "0" or "1" */
PONDUS_API int PONDUS_CALL readStatusOrvel(void);      /* read "S" */

/* ---- Authentication ------------------------------------------------------------------
 * Checksum numbers are 8 to 16 hexadecimal digits. Telvo and Orvel mix them with a fresh
 * session number from the board (read "s"); Quavin takes them as they are. The written
 * number is kept as "CheckSumNum" in "./pondus.ini" (owner-only file). Results: 0 frame
 * written; -1 family not served or a frame not written; -2 bad argument, no session
 * number within the wait, or a needed setting missing; -3 wrong verification length;
 * PONDUS_NOT_STORED (-4) the checksum number could not be stored in "./pondus.ini", so
 * it was not sent either (the board keeps the number the file knows).
 * A call refused by a check sends nothing. The number is exactly `length` characters (no
 * terminator is needed; a zero byte among them is refused with -2). When the "*" frame cannot
 * be sent (-1), "./pondus.ini" keeps its former SessionNum and CheckSumNum. */
#define PONDUS_NOT_STORED (-4)

/* Read "s" (Telvo, Orvel); resumes. The number arrives on the receive thread. */
PONDUS_API int PONDUS_CALL readSessionNumber(void);
/* "*" with 16 mixed digits (Telvo, Orvel); length 8..16; stores SessionNum and CheckSumNum. */
PONDUS_API int PONDUS_CALL writeCheckSumToAD(const char *checksum, int length);
/* "*" with the 8 digits unchanged (Quavin); length must be 8. */
PONDUS_API int PONDUS_CALL writeCheckSumToQuavin(const char *checksum, int length);
/* "d" with 8 mixed digits (Telvo, Orvel); checksum of 0, 8 or 16 characters, where an
 * empty text means the stored "CheckSumNum" (else the setting "DefaultCheckSumNum"). */
PONDUS_API int PONDUS_CALL checkSumVerify(const char *checksum);
/* "d" with the first 8 digits unchanged (Quavin); empty sends 8 zero bytes. */
PONDUS_API int PONDUS_CALL checkSumVerifyQuavin(const char *checksum);
/* "d" with the installation's Orvel code (setting "OrvelVerifyCode"), any family; does
 * not resume the stream. -2 when the setting is missing or not 8 hexadecimal digits. */
PONDUS_API int PONDUS_CALL checkSumVerifyOrvel(void);

/* ---- Line statistics ----------------------------------------------------------------- */

/* What the receive path has seen since the port was opened (openScale resets it). */
typedef struct PondusLineStatistics {
    uint64_t weightFrames;     /* weight frames taken as readings */
    uint64_t readReplies;      /* read replies dispatched */
    uint64_t writeAcks;        /* write acknowledgements dispatched */
    uint64_t otherFrames;      /* complete frames of no known kind, ignored */
    uint64_t droppedCheckByte; /* weight frames whose check byte failed while it was checked */
    uint64_t droppedMalformed; /* frames cut short by a start byte, and weight frames with a
                                  field not well formed or too long or that began inside another */
    uint64_t droppedOverlong;  /* 128 bytes without an end byte */
    uint64_t droppedDamaged;   /* frames holding a byte the port reported damaged */
    uint64_t reconnects;       /* times the lost port was opened again */
    /* Weight frame check byte: the setting WeightCheck read by the last openScale, as
     * PONDUS_WEIGHT_CHECK_AUTO ("auto"), _ON ("on") or _OFF ("off"), and whether the
     * receive path drops a weight frame whose check byte fails now (1) or not (0): under
     * auto 0 while it learns the board (such frames are then shown but never sold by, see
     * openScale) and after a board showed another rule, 1 once it follows the rule. The Orvel
     * link always checks its frames' block check. */
    int32_t weightCheckSetting;
    int32_t weightCheckActive;
} PondusLineStatistics;

#define PONDUS_WEIGHT_CHECK_AUTO 0
#define PONDUS_WEIGHT_CHECK_ON 1
#define PONDUS_WEIGHT_CHECK_OFF 2

/* Copies the statistics. Returns 0, or -1 for a null destination. */
PONDUS_API int PONDUS_CALL getLineStatistics(PondusLineStatistics *out);

/* ---- Traffic -------------------------------------------------------------------------- */

#define PONDUS_TRAFFIC_RECEIVED 0
#define PONDUS_TRAFFIC_SENT 1

/* What the driver did with a received frame. */
#define PONDUS_FRAME_TAKEN 0     /* dispatched: a reading, a reply, an acknowledgement */
#define PONDUS_FRAME_BAD_CHECK 1 /* dropped: its block check byte did not follow the rule */
#define PONDUS_FRAME_MALFORMED 2 /* dropped: a field not well formed, or it began inside another */

/* One frame on the line: a received frame from its start byte through its end byte (the
 * block check byte after it is not included), or what one write put on the line: a
 * flow-control byte, a read request, a write frame. In a checksum frame (commands '*' and
 * 'd') the bytes from the fourth up to the end byte and the block check byte are replaced by
 * '*', as in the log; secret is then 1. */
typedef struct PondusTraffic {
    int32_t direction; /* PONDUS_TRAFFIC_RECEIVED or PONDUS_TRAFFIC_SENT */
    int32_t verdict;   /* received: PONDUS_FRAME_TAKEN, _BAD_CHECK or _MALFORMED; sent: 0 */
    uint64_t timeUs;   /* CLOCK_MONOTONIC in microseconds: when it was read, or handed to
                          the port (a frame that could not be written is not posted) */
    int32_t length;    /* bytes used in bytes[] */
    int32_t secret;    /* 1 when secret bytes were masked */
    uint32_t skipped;  /* frames left out just before this one: the receiver fell behind
                          by more than 4096 frames */
    int32_t reserved;  /* 0 */
    uint8_t bytes[160];
} PondusTraffic;

/* Sets a second receiver, beside the window of startScaleWnd, for WM_SCALE_TRAFFIC: every
 * frame received while a stream runs and everything written, each posted with a pointer to a
 * PondusTraffic of the driver's own, valid until 255 more traffic notifications have been
 * posted (on Linux at least during the call; on Windows read it when the message arrives).
 * The frames are posted in the order they were read and written, in bursts: a frame that
 * comes within 50 ms of the last burst waits for the next one, so the receiver is woken about
 * twenty times a second however fast the line runs. They are posted from a thread of the
 * driver's own that holds nothing of the driver while it posts, so the receiver may call any
 * export (see "Receivers" above). On Linux the window is
 * copied; another window replaces it and NULL stops the traffic: once the call returns, no
 * post reaches the window it replaced. Called from inside that window's own post, the post
 * under way is the last. Called from the main window's post while that receive thread is
 * being stopped at the same time, a traffic post under way may still finish after the call
 * returns; none begins. Without a receiver the receive path does no work for it. Returns 0. */
PONDUS_API int PONDUS_CALL setTrafficWindow(PondusWindowHandle window);

/* ---- Port discovery ------------------------------------------------------------------ */

/* Lists the serial ports of the machine as "\n"-terminated lines: first the stable names,
 * each by-id link with the device it points to ("/dev/serial/by-id/<name> -> /dev/ttyUSB0"),
 * then the on-board ports that have a UART (/dev/ttyS<n>), then /dev/ttyUSB<n> and
 * /dev/ttyACM<n>; each group in natural order (ttyS2 before ttyS10). Pseudo-terminals are
 * not listed. When buffer is not null and size >= 1, copies at most size-1 characters and a
 * zero. Returns the size a buffer needs for the whole list (its length plus the zero), so a
 * caller may ask with a null buffer or size 0 first and then call again. */
PONDUS_API int PONDUS_CALL listPorts(char *buffer, int size);

#ifdef __cplusplus
}
#endif

#endif /* PONDUS_H */
