// pondus.dll as a Windows application uses it: linked through its import library, the
// notifications posted to a message-only window and read in its window procedure, the port
// a COM port. run_on_board.sh maps the Linux virtual board (or a peer that never reads) into
// the Wine prefix as that COM port and names it in PONDUS_TEST_PORT; PONDUS_BOARD_INPUT is
// the board's operator input, PONDUS_TEST_FAMILY its family.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <string>

#include "message_window.h"
#include "pondus.h"

namespace pondus::wintest {
namespace {

using std::chrono::seconds;

// Exercises the driver's exported functions end to end, with a real port and a real window thread.
// A test appends a command to the board's input file, the board answers over the port, and the
// driver's notification is then awaited in a MessageWindow or its effect polled through a getter.
// The fixture opens the port before each board test and closes it afterwards, because the driver's
// state is shared by the whole process. The remaining tests do without board commands: they
// register port names, fill a port whose peer never reads, or call exports with no port open.
std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

// The position in the list is the family number given to setADtype, so the order of the names must
// follow the AD_TYPE values; "sivra", for example, gives 3. An unset or unknown name falls back to
// Zantor.
int family() {
    const std::string name = environment("PONDUS_TEST_FAMILY");
    static const char *names[] = {"zantor", "telvo", "orvel", "sivra", "quavin"};
    for (int i = 0; i < 5; ++i) {
        if (name == names[i]) return i;
    }
    return AD_TYPE_ZANTOR;
}

// An operator command typed at the virtual board.
void board(const std::string &command) {
    // Append mode keeps the commands already in the file, and binary mode keeps the line end a
    // bare \n on Windows.
    std::ofstream input(environment("PONDUS_BOARD_INPUT"), std::ios::binary | std::ios::app);
    input << command << "\n";
    input.flush();
    // A failed assertion here returns from this helper only; the calling test is marked failed but
    // runs on.
    ASSERT_TRUE(input.good()) << "the board's input cannot be written";
}

// The weight is text, and atof turns an empty text into 0, so the empty case is ruled out first;
// otherwise a record without a weight would pass for a load of 0.
bool weightIs(const Notification &n, double value) {
    const ScaleData data = n.as<ScaleData>();
    return data.weight[0] != '\0' && std::abs(std::atof(data.weight) - value) < 1e-9;
}

auto linkIs(int32_t state) {
    return [state](const Notification &n) { return n.as<int32_t>() == state; };
}

class OnTheBoard : public ::testing::Test {
  protected:
    void SetUp() override {
        // When an assertion in SetUp fails, the test body is skipped, but TearDown still runs.
        ASSERT_FALSE(environment("PONDUS_TEST_PORT").empty()) << "run me with run_on_board.sh";
        setADtype(family());
        ASSERT_EQ(openScale(), 0) << getLastOpenError();
    }
    void TearDown() override {
        // This also covers a test that returned early from a failed assertion before it could
        // clear the traffic window itself.
        setTrafficWindow(nullptr);
        stopScale();
        exitScale();
    }
    // The window is handed over before XON (17) goes out, so the readings that XON lets through
    // already have a receiver.
    void startStream() {
        ASSERT_EQ(startScaleWnd(window.handle()), 0);
        ASSERT_EQ(ScaleXonOff(17), 0);
    }
    // The status of the next write acknowledgement after `before` of them.
    char ackAfter(size_t before) {
        // `before` is both the old count and the index of the next acknowledgement: with 2 already
        // seen, this waits for 3 and reads index 2. On a timeout '-' is returned, which fails the
        // comparison with '0' and avoids reading past the end.
        if (!window.waitForCount(WM_SCALE_WRITEACK, before + 1)) return '-';
        return static_cast<char>(window.of(WM_SCALE_WRITEACK)[before].payload[0]);
    }
    // A member, so it outlives TearDown: reading is stopped before the window is destroyed.
    MessageWindow window;
};

TEST_F(OnTheBoard, TheWeightArrivesInTheWindowProcedure) {
    startStream();
    board("load 1.250");
    EXPECT_TRUE(window.waitFor(WM_SCALE_WEIGHT, [](const Notification &n) { return weightIs(n, 1.25); }))
        << "no reading of 1.250 arrived";
    board("load 0.500");
    // Readings of 0.500 that are not yet stable are passed over until one carries the stable flag.
    EXPECT_TRUE(window.waitFor(WM_SCALE_WEIGHT, [](const Notification &n) {
        return weightIs(n, 0.5) && n.as<ScaleData>().stable == 1;
    })) << "no stable reading of 0.500";
    EXPECT_TRUE(window.deliveredOnItsThread());
    ScaleData copy{};
    EXPECT_EQ(getScaleData(&copy), &copy);
    EXPECT_NE(copy.weight[0], '\0');
}

TEST_F(OnTheBoard, CommandsAreAnsweredByTheBoard) {
    startStream();
    ASSERT_TRUE(window.waitFor(WM_SCALE_WEIGHT, [](const Notification &) { return true; }));
    // Counted before the command is sent, since the acknowledgement may arrive before the call
    // even returns.
    size_t acks = window.count(WM_SCALE_WRITEACK);
    ASSERT_EQ(setOneTouchTare(), 0);
    EXPECT_EQ(ackAfter(acks), '0') << "tare";
    acks = window.count(WM_SCALE_WRITEACK);
    ASSERT_EQ(zeroReset(), 0);
    EXPECT_EQ(ackAfter(acks), '0') << "zero";
    ASSERT_EQ(readAdVersion(), 0);
    EXPECT_TRUE(window.waitFor(WM_SCALE_ADVERSION, [](const Notification &) { return true; }));
    ASSERT_EQ(readScaleConfiguration(), 0);
    EXPECT_TRUE(window.waitFor(WM_SCALE_SPEC, [](const Notification &n) { return n.payload[0] == '0'; }))
        << "the configuration block";
    // The stream resumes after the commands.
    board("load 2.000");
    // No earlier load in this test was 2.000, so a match cannot come from a reading kept before
    // the commands.
    EXPECT_TRUE(window.waitFor(WM_SCALE_WEIGHT, [](const Notification &n) { return weightIs(n, 2.0); }));
}

TEST_F(OnTheBoard, TheOrvelLinkReadsAndAcknowledges) {
    ASSERT_EQ(family(), AD_TYPE_ORVEL) << "run with the Orvel board";
    startStream();
    board("load 3.500");
    EXPECT_TRUE(window.waitFor(WM_SCALE_WEIGHT, [](const Notification &n) { return weightIs(n, 3.5); }));
    const size_t acks = window.count(WM_SCALE_WRITEACK);
    ASSERT_EQ(regModeOrvel(), 0);
    EXPECT_EQ(ackAfter(acks), '0');
}

TEST_F(OnTheBoard, ALostLineIsReopenedAndTheStreamGoesOn) {
    startStream();
    board("load 1.000");
    ASSERT_TRUE(window.waitFor(WM_SCALE_WEIGHT, [](const Notification &n) { return weightIs(n, 1.0); }));
    board("drop");
    ASSERT_TRUE(window.waitFor(WM_SCALE_LINK, linkIs(0))) << "the lost line was not posted";
    board("restore");
    ASSERT_TRUE(window.waitFor(WM_SCALE_LINK, linkIs(1), seconds(20))) << "the port was not reopened";
    board("load 4.000");
    // The load differs from the 1.000 set before the drop; waitFor also searches old
    // notifications, and only a new value proves that the stream runs again.
    EXPECT_TRUE(window.waitFor(WM_SCALE_WEIGHT, [](const Notification &n) { return weightIs(n, 4.0); }))
        << "the stream did not resume after the reconnect";
}

// Waits until done() holds, asking every 20 ms (the driver's state, read with its getters).
template <class Done>
bool eventually(Done done) {
    // At most 750 sleeps of 20 ms, about 15 seconds. The condition is asked once more after the
    // loop, so it must be harmless to call repeatedly.
    for (int i = 0; i < 750 && !done(); ++i) Sleep(20);
    return done();
}

uint64_t reconnects() {
    PondusLineStatistics statistics{};
    getLineStatistics(&statistics);
    return statistics.reconnects;
}

// A window thread busy while the line drops and comes back reads each WM_SCALE_LINK later:
// each still says the state it was posted with.
TEST_F(OnTheBoard, ALateReaderSeesTheLinkAsItWasPosted) {
    startStream();
    board("load 1.000");
    ASSERT_TRUE(window.waitFor(WM_SCALE_WEIGHT, [](const Notification &n) { return weightIs(n, 1.0); }));
    // The count is compared with its value before the drop rather than with zero, as earlier tests
    // in the same process may have caused reconnects.
    const uint64_t before = reconnects();
    window.hold();
    board("drop");
    // While the window is held it records nothing, so the progress of the driver is followed
    // through its getters instead.
    const bool lost = eventually([] { return isReadingCurrent() == 0; });
    board("restore");
    const bool back = eventually([before] { return reconnects() > before; });
    // Released before the assertions: an early return with the window still held would leave its
    // thread blocked, and the destructor would wait for that thread forever.
    window.release();
    ASSERT_TRUE(lost) << "the lost line did not end the reading";
    ASSERT_TRUE(back) << "the port was not reopened";
    ASSERT_TRUE(window.waitForCount(WM_SCALE_LINK, 2));
    const auto links = window.of(WM_SCALE_LINK);
    // Checks the state carried in the message's own lParam, not the payload that the window
    // procedure reads through the wParam pointer.
    EXPECT_EQ(links[0].value, 0);
    EXPECT_EQ(links[1].value, 1);
}

// Weight messages read late each show the record they were posted with, never a later one.
TEST_F(OnTheBoard, QueuedWeightMessagesReadTheirOwnRecords) {
    startStream();
    board("load 1.000");
    ASSERT_TRUE(window.waitFor(WM_SCALE_WEIGHT, [](const Notification &n) { return weightIs(n, 1.0); }));
    board("load 0.500");
    ASSERT_TRUE(window.waitFor(WM_SCALE_WEIGHT, [](const Notification &n) { return weightIs(n, 0.5); }));
    window.hold();
    // hold() has returned, so the window procedure is blocked and the list cannot grow; this count
    // is the index of the first message read after release().
    const size_t seen = window.count(WM_SCALE_WEIGHT);
    // Builds a condition for eventually() that compares the driver's current record with the given
    // weight.
    auto shows = [](double value) {
        return [value] {
            ScaleData data{};
            getScaleData(&data);
            return std::abs(std::atof(data.weight) - value) < 1e-9;
        };
    };
    board("load 2.000");
    const bool two = eventually(shows(2.0));
    board("load 3.000");
    const bool three = eventually(shows(3.0));
    window.release();
    ASSERT_TRUE(two && three) << "the board's readings did not arrive";
    // Posted messages are handled in order, so once a 3.000 has been read, the 2.000 messages
    // queued ahead of it are in the list too.
    ASSERT_TRUE(window.waitFor(WM_SCALE_WEIGHT, [](const Notification &n) { return weightIs(n, 3.0); }));
    const auto weights = window.of(WM_SCALE_WEIGHT);
    size_t twos = 0;
    // By now the driver's current record has moved on to 3.000, so a 2.000 found here was read
    // from the record its message was posted with.
    for (size_t i = seen; i < weights.size(); ++i) twos += weightIs(weights[i], 2.0);
    EXPECT_GT(twos, 0u) << "the messages posted with 2.000 read a later record";
}

TEST_F(OnTheBoard, TheTrafficWindowSeesFramesBothWays) {
    MessageWindow traffic;
    // Set before the stream starts, so the XON byte is already reported as sent traffic.
    ASSERT_EQ(setTrafficWindow(traffic.handle()), 0);
    startStream();
    ASSERT_EQ(setOneTouchTare(), 0);
    auto direction = [](int which) {
        return [which](const Notification &n) {
            const PondusTraffic t = n.as<PondusTraffic>();
            return t.direction == which && t.length > 0;
        };
    };
    EXPECT_TRUE(traffic.waitFor(WM_SCALE_TRAFFIC, direction(PONDUS_TRAFFIC_SENT)));
    EXPECT_TRUE(traffic.waitFor(WM_SCALE_TRAFFIC, direction(PONDUS_TRAFFIC_RECEIVED)));
    // Cleared while the local window still exists; it is destroyed at the end of the test, before
    // TearDown runs.
    EXPECT_EQ(setTrafficWindow(nullptr), 0);
}

// The ports the system registered (as a USB adapter's driver registers its port) are
// listed by name, in natural order.
TEST(Ports, ListedAsTheSystemRegisteredThem) {
    HKEY map;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &map, nullptr),
              ERROR_SUCCESS);
    // Chosen so that the two orders differ: compared as text, COM210 comes before COM29 because
    // '1' sorts before '9', while by number 29 comes before 210.
    const std::string ports[] = {"COM210", "COM29"};
    for (const std::string &port : ports) {
        const std::string device = "\\Device\\PondusTest" + port;
        ASSERT_EQ(RegSetValueExA(map, device.c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE *>(port.c_str()),
                                 static_cast<DWORD>(port.size() + 1)),
                  ERROR_SUCCESS);
    }
    char text[8192];
    const int needed = listPorts(text, sizeof text);
    // Asked while the test ports are still registered, so both calls see the same list and must
    // give the same size.
    const int neededWithoutBuffer = listPorts(nullptr, 0);
    for (const std::string &port : ports) {
        // The values are removed before the results are checked, so a failed check does not leave
        // the test ports in the registry.
        RegDeleteValueA(map, ("\\Device\\PondusTest" + port).c_str());
    }
    RegCloseKey(map);
    ASSERT_GE(needed, 1);
    const std::string listed(text);
    // The line end belongs to the search, so a longer name such as COM290 is not taken for COM29.
    const size_t com29 = listed.find("COM29\n");
    const size_t com210 = listed.find("COM210\n");
    ASSERT_NE(com29, std::string::npos) << listed;
    ASSERT_NE(com210, std::string::npos) << listed;
    EXPECT_LT(com29, com210) << "natural order: " << listed;
    EXPECT_EQ(neededWithoutBuffer, needed) << "the size a buffer needs";
}

// A peer that takes nothing: a write fails after its bounded wait, and a stop returns at once.
TEST(StalledPeer, AWriteFailsInBoundedTimeAndAStopReturnsAtOnce) {
    ASSERT_EQ(openScale(), 0) << getLastOpenError();
    ASSERT_EQ(startScaleWnd(nullptr), 0);
    auto fill = std::async(std::launch::async, [] {
        // Writes succeed for as long as something on the way still takes bytes; the first refusal
        // ends the loop with true. The limit only keeps the loop finite.
        for (int i = 0; i < 10'000'000; ++i) {
            if (ScaleXonOff(17) != 0) return true;
        }
        return false;
    });
    ASSERT_EQ(fill.wait_for(seconds(120)), std::future_status::ready) << "a write hangs";
    ASSERT_TRUE(fill.get());
    auto stalled = std::async(std::launch::async, [] { return setOneTouchTare(); });
    // Gives the tare time to get into its write, so that stopScale is called while another thread
    // is busy with the stalled port.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto stop = std::async(std::launch::async, [] { return stopScale(); });
    ASSERT_EQ(stop.wait_for(seconds(2)), std::future_status::ready) << "stopScale waits for the peer";
    ASSERT_EQ(stalled.wait_for(seconds(10)), std::future_status::ready);
    EXPECT_EQ(stalled.get(), -1);
    exitScale();
}

// What every export returns when it cannot do its work: no port open, or no such port.
TEST(Failures, EveryExportSaysItFailed) {
    // The rows below expect -1 because no port is open, so a port left open by an earlier test is
    // closed first.
    exitScale();
    const struct {
        const char *name;
        // A plain function pointer, so the lambdas in the rows must not capture anything.
        int (*call)();
        int expected;
    } rows[] = {
        {"setOneTouchTare", [] { return setOneTouchTare(); }, -1},
        {"zeroReset", [] { return zeroReset(); }, -1},
        {"setDigitalTare", [] { return setDigitalTare(100); }, -1},
        {"setPresetTare", [] { return setPresetTare(100); }, -1},
        {"readScaleConfiguration", [] { return readScaleConfiguration(); }, -1},
        {"readAdVersion", [] { return readAdVersion(); }, -1},
        {"readSpanData", [] { return readSpanData(); }, -1},
        {"ScaleXonOff", [] { return ScaleXonOff(17); }, -1},
        {"sendDCmd(NULL)", [] { return sendDCmd(nullptr); }, -1},
        {"setScaleConfiguration",
         [] {
             static const ScaleSpec spec{};
             return setScaleConfiguration(&spec);
         },
         -1},
        {"readStableWeight(NULL)", [] { return readStableWeight(nullptr, 0); }, -1},
        {"getPortName(NULL)", [] { return getPortName(nullptr, 10); }, -1},
    };
    for (const auto &row : rows) EXPECT_EQ(row.call(), row.expected) << row.name;

    // The temporary stream is destroyed at the end of the statement, which writes out and closes
    // the file before openScale runs.
    std::ofstream("pondus.ini", std::ios::binary) << "[config]\ncom_port=COM250\n";
    EXPECT_EQ(openScale(), -1);
    EXPECT_NE(std::string(getLastOpenError()).find("no such port: COM250"), std::string::npos)
        << getLastOpenError();
    // COM0 is refused with a different message than a well-formed name whose port does not exist.
    std::ofstream("pondus.ini", std::ios::binary) << "[config]\ncom_port=COM0\n";
    EXPECT_EQ(openScale(), -1);
    EXPECT_NE(std::string(getLastOpenError()).find("not valid"), std::string::npos) << getLastOpenError();
}

}  // namespace
}  // namespace pondus::wintest
