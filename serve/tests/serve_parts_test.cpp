// The service's parts without a socket or a board: settings, token, access, routes, the JSON of
// a reading, and the hub fed with notifications as the driver posts them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "access_policy.h"
#include "ack_ledger.h"
#include "api_routes.h"
#include "bearer_token.h"
#include "log_throttle.h"
#include "reading_json.h"
#include "request_target.h"
#include "scale_hub.h"
#include "service_config.h"
#include "service_under_test.h"
#include "sse_text.h"

namespace pondus::serve::test {
namespace {

using nlohmann::json;

// Each text is parsed on its own and must either give a config or be refused with a message that
// names the cause. A key counts only inside its section: the last row has a token_file under
// [config] and is refused as if it had none.
TEST(ServeConfig, ReadsSectionServeAndRefusesWhatCannotWork) {
    struct Case {
        const char *text;
        const char *error;  // a part of the message; "" when accepted
    };
    // The second row shows what the parser forgives: a section in capitals, a key in mixed case
    // with blanks around it, and a quoted value still give "t". An unknown key in [serve] is
    // refused and not ignored, so a misspelt setting cannot go unnoticed. An allowed origin is
    // scheme, host and optional port, so even a trailing slash is too much. 65536 is one above the
    // highest TCP port.
    const Case cases[] = {
        {"[serve]\ntoken_file=t\n", ""},
        {"[config]\ncom_port=/dev/x\n[SERVE]\n Token_File = \"t\" \n", ""},
        {"[serve]\n", "token_file is missing"},
        {"[serve]\ntoken_file=t\nport=65536\n", "port"},
        {"[serve]\ntoken_file=t\nfamily=scalex\n", "family"},
        {"[serve]\ntoken_file=t\nallowed_origins=*\n", "not an origin"},
        {"[serve]\ntoken_file=t\nallowed_origins=https://a.example/\n", "not an origin"},
        {"[serve]\ntoken_file=t\ntokenfile=u\n", "no key \"tokenfile\""},
        {"[serve]\ntoken_file=t\nstale_ms=5\n", "stale_ms"},
        {"[config]\ntoken_file=t\n", "token_file is missing"},
    };
    for (const Case &c : cases) {
        const auto parsed = parseServiceConfig(c.text);
        // An empty string stands for acceptance, so its first character decides the branch. The
        // ASSERT in each branch must come before std::get, which throws when the variant holds the
        // other type.
        if (*c.error) {
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
            // Only a part of the message is compared, so the rest of its wording can change
            // without breaking the row.
            EXPECT_NE(std::get<std::string>(parsed).find(c.error), std::string::npos)
                << std::get<std::string>(parsed);
        } else {
            // The message after << is evaluated only when the assertion fails, and then the
            // variant holds the error text; on success this std::get would throw.
            ASSERT_TRUE(std::holds_alternative<ServiceConfig>(parsed))
                << c.text << ": " << std::get<std::string>(parsed);
            EXPECT_EQ(std::get<ServiceConfig>(parsed).tokenFile, "t");
        }
    }
    // Port 0 is accepted here although 65536 is refused above, and the blank after the comma must
    // not end up in the second origin.
    const auto full = parseServiceConfig(
        "[serve]\nfamily=telvo\naddress=::1\nport=0\ntoken_file=t\n"
        "allowed_origins=https://a.example, http://localhost:3000\nunit=kg\nlog_requests=on\n");
    const ServiceConfig config = std::get<ServiceConfig>(full);
    EXPECT_EQ(config.family, 1);
    EXPECT_EQ(config.address, "::1");
    EXPECT_EQ(config.port, 0);
    EXPECT_EQ(config.allowedOrigins,
              (std::vector<std::string>{"https://a.example", "http://localhost:3000"}));
    EXPECT_EQ(config.unit, "kg");
    EXPECT_TRUE(config.logRequests);
}

// A good file is loaded first to test the comparison with the header, then each row spoils one
// property of the file. The error text is a part of the refusal that tells the operator what to
// do.
TEST(ServeToken, FileMustBeOwnerOnlyAndHoldOneLongToken) {
    TempDir dir;
    const std::string good = writeTokenFile(dir.file("good"));
    const auto loaded = BearerToken::load(dir.file("good"));
    ASSERT_TRUE(std::holds_alternative<BearerToken>(loaded)) << std::get<std::string>(loaded);
    EXPECT_TRUE(std::get<BearerToken>(loaded).authorizes("Bearer " + good));
    // The scheme is compared without regard to case, the token exactly.
    EXPECT_TRUE(std::get<BearerToken>(loaded).authorizes("bearer " + good));
    // Near misses: one character too many, one too few, two blanks after the scheme, another
    // scheme, no scheme, and an empty header. None may pass as a prefix or after trimming.
    for (const std::string &wrong : {"Bearer " + good + "!", "Bearer " + good.substr(1),
                                     "Bearer  " + good, "Basic " + good, good, std::string()}) {
        EXPECT_FALSE(std::get<BearerToken>(loaded).authorizes(wrong)) << wrong;
    }

    struct Case {
        const char *name;
        const char *content;  // null: no file
        unsigned mode;
        const char *error;
    };
    // The rows with a bad mode hold a 19-character token, long enough to be accepted, so only the
    // mode can be the cause. Reading by the group alone (0640) is already too much.
    const Case cases[] = {
        {"missing", nullptr, 0600, "does not exist"},
        {"readable", "0123456789abcdefXYZ", 0644, "chmod 600"},
        {"group", "0123456789abcdefXYZ", 0640, "chmod 600"},
        {"empty", "\n", 0600, "is empty"},
        {"short", "abc\n", 0600, "at least 16"},
        {"two-words", "0123456789 abcdefXYZ\n", 0600, "one token"},
    };
    for (const Case &c : cases) {
        const std::string path = dir.file(c.name);
        if (c.content) {
            // The temporary stream is destroyed at the end of this statement, which writes the
            // content out before load reads the file.
            std::ofstream(path) << c.content;
            // The mode a new file gets depends on the umask, so it is set explicitly.
            chmod(path.c_str(), c.mode);
        }
        const auto refused = BearerToken::load(path);
        ASSERT_TRUE(std::holds_alternative<std::string>(refused)) << c.name;
        EXPECT_NE(std::get<std::string>(refused).find(c.error), std::string::npos)
            << std::get<std::string>(refused);
        if (c.content) {
            EXPECT_EQ(std::get<std::string>(refused).find(c.content), std::string::npos)
                << "a refusal must not show the token";
        }
    }
    // Only the results are checked here, not the time taken. Unequal lengths must give false:
    // "abc" and "abcd" agree in every character they share.
    EXPECT_TRUE(constantTimeEquals("abc", "abc"));
    EXPECT_FALSE(constantTimeEquals("abc", "abd"));
    EXPECT_FALSE(constantTimeEquals("abc", "abcd"));
    EXPECT_FALSE(constantTimeEquals("", "a"));
}

// The three decisions are checked independently: a foreign Host without an Origin fails only the
// host check, and an accepted Origin does not by itself bring CORS headers.
TEST(ServeAccess, HostAndOriginDecisions) {
    const AccessPolicy policy("127.0.0.1", {"till-3.local"}, {"https://pos.example.com"});
    struct Case {
        std::optional<std::string> host;
        std::optional<std::string> origin;
        bool hostOk;
        bool originOk;
        bool cors;
    };
    const Case cases[] = {
        {"127.0.0.1:8180", std::nullopt, true, true, false},
        {"LOCALHOST:8180", "http://localhost:8180", true, true, false},
        {"[::1]:8180", std::nullopt, true, true, false},
        {"till-3.local:8180", std::nullopt, true, true, false},
        {std::nullopt, std::nullopt, true, true, false},
        {"evil.example:8180", std::nullopt, false, true, false},
        {"127.0.0.1.evil.example", std::nullopt, false, true, false},
        {"127.0.0.1:8180", "https://pos.example.com", true, true, true},
        {"127.0.0.1:8180", "http://pos.example.com", true, false, false},
        {"127.0.0.1:8180", "http://localhost:8180", true, false, false},
        {"127.0.0.1:8180", "null", true, false, false},
    };
    for (const Case &c : cases) {
        const std::string name = c.host.value_or("-") + " " + c.origin.value_or("-");
        // The views borrow the strings in the table, which outlives the loop; a view of a
        // temporary copy would dangle.
        const std::optional<std::string_view> host =
            c.host ? std::optional<std::string_view>(*c.host) : std::nullopt;
        const std::optional<std::string_view> origin =
            c.origin ? std::optional<std::string_view>(*c.origin) : std::nullopt;
        // A refusal is an optional-like value that is empty when the request may pass, hence the
        // negation.
        EXPECT_EQ(!policy.hostRefusal(host), c.hostOk) << name;
        EXPECT_EQ(!policy.originRefusal(origin, host), c.originOk) << name;
        EXPECT_EQ(!policy.corsHeaders(origin, host).empty(), c.cors) << name;
    }
}

TEST(ServeRoutes, MethodsPathsAndParameters) {
    struct Case {
        const char *method;
        const char *path;
        std::multimap<std::string, std::string> params;
        int status;  // 0: routed
    };
    // A known path with the wrong method gives 405, an unknown path 404, and paths are
    // case-sensitive. Parameters are checked per endpoint: timeout_ms is good for
    // /v1/weight/stable but gives 400 on /v1/weight, and the misspelt timeoutMs is refused rather
    // than silently replaced by the default.
    const Case cases[] = {
        {"GET", "/v1/weight", {}, 0},
        {"HEAD", "/v1/weight", {}, 0},
        {"GET", "/v1/weight/stable", {{"timeout_ms", "10"}}, 0},
        {"POST", "/v1/tare", {}, 0},
        {"GET", "/v1/tare", {}, 405},
        {"PUT", "/v1/stream", {}, 405},
        {"GET", "/v1/Weight", {}, 404},
        {"GET", "/v2/weight", {}, 404},
        {"GET", "/v1/weight", {{"timeout_ms", "10"}}, 400},
        {"GET", "/v1/weight/stable", {{"timeoutMs", "10"}}, 400},
    };
    for (const Case &c : cases) {
        const auto routed = route(c.method, c.path, c.params);
        const int status =
            std::holds_alternative<Endpoint>(routed) ? 0 : std::get<RouteError>(routed).status;
        EXPECT_EQ(status, c.status) << c.method << " " << c.path;
    }
    EXPECT_TRUE(changesScale(Endpoint::Zero));
    EXPECT_FALSE(changesScale(Endpoint::StableWeight));

    // Here -1 stands for a refusal. The range is 0 to 60000 inclusive, and the whole text must be
    // digits: "5ms" is not read as 5, nor "0x10" as 0 or 16.
    const std::pair<const char *, int> timeouts[] = {{"0", 0},    {"60000", 60000}, {"250", 250},
                                                     {"", -1},    {"-5", -1},       {"60001", -1},
                                                     {"5ms", -1}, {"0x10", -1}};
    for (const auto &[text, expected] : timeouts) {
        const auto parsed = stableTimeoutMs({{"timeout_ms", text}});
        EXPECT_EQ(std::holds_alternative<int>(parsed) ? std::get<int>(parsed) : -1, expected)
            << text;
    }
    // A missing parameter gives the default, whereas one that is present but empty is refused
    // above.
    EXPECT_EQ(std::get<int>(stableTimeoutMs({})), kDefaultStableTimeoutMs);
}

// Builds a reading with all flags but stable cleared. The zeroed record and the size less one keep
// the texts terminated, since strncpy adds no terminator when it fills its range. The counts 7 and
// -3 are arbitrary values that the JSON test looks for.
ScaleData record(const char *weight, int stable) {
    ScaleData r{};
    std::strncpy(r.weight, weight, sizeof r.weight - 1);
    std::strncpy(r.tare, "0.000", sizeof r.tare - 1);
    r.stable = stable;
    r.innerCount = 7;
    r.adCount = -3;
    return r;
}

TEST(ServeReadingJson, NumbersFlagsAndSellable) {
    // An empty optional means the text is no number. A comma serves as decimal point and blanks
    // around the number are skipped, so "0012,50" gives 12.5. Exponents, a plus sign and "inf" are
    // refused although strtod would take them. The row "-0" cannot tell the sign of zero, because
    // -0.0 == 0.0.
    const std::pair<const char *, std::optional<double>> numbers[] = {
        {"1.250", 1.25}, {"-0.5", -0.5}, {"0012,50", 12.5}, {" 12 ", 12.0}, {"0", 0.0},
        {"-0", 0.0},     {"", {}},       {"-", {}},         {"1.2.3", {}},  {"OL", {}},
        {"1e3", {}},     {"+1", {}},     {"inf", {}},       {".", {}}};
    for (const auto &[text, number] : numbers) {
        ScaleData r = record(text, 1);
        EXPECT_EQ(weightNumber(r.weight, sizeof r.weight), number) << "\"" << text << "\"";
    }

    // After family and unit come whether the line is online, whether the reading is fresh, and its
    // age in milliseconds.
    ReadingContext context{"Sivra", "kg", true, true, 42};
    ScaleData r = record("1.250", 1);
    r.net = 1;
    r.digTare = 1;
    const json j = readingJson(r, context);
    EXPECT_EQ(j["weightText"], "1.250");
    EXPECT_EQ(j["tare"], 0.0);
    EXPECT_EQ(j["net"], true);
    EXPECT_EQ(j["digitalTare"], true);
    EXPECT_EQ(j["presetTare"], false);
    EXPECT_EQ(j["innerCount"], 7);
    EXPECT_EQ(j["adCount"], -3);
    EXPECT_EQ(j["family"], "Sivra");
    EXPECT_EQ(j["ageMs"], 42);
    EXPECT_EQ(j["sellable"], true);
    // A scale without a configured unit reports null; the key is not given a guessed unit.
    EXPECT_EQ(readingJson(r, {"Sivra", std::nullopt, true, true, 0})["unit"], nullptr);

    struct Case {
        const char *name;
        ScaleData reading;
        ReadingContext context;
    };
    ScaleData over = record("1.250", 1);
    over.overflow = 1;
    ScaleData under = record("1.250", 1);
    under.underflow = 1;
    // Each row breaks one condition of a reading that is otherwise sellable, so a failure names
    // the condition that was lost.
    const Case unsellable[] = {
        {"moving", record("1.250", 0), context},
        {"overflow", over, context},
        {"underflow", under, context},
        {"no number", record("", 1), context},
        {"offline", record("1.250", 1), {"Zantor", "kg", false, true, 0}},
        {"stale", record("1.250", 1), {"Zantor", "kg", true, false, 5000}},
    };
    for (const Case &c : unsellable) {
        EXPECT_FALSE(readingJson(c.reading, c.context)["sellable"].get<bool>()) << c.name;
    }
}

// The hub, fed as the driver's receive thread feeds it.
class ServeHub : public ::testing::Test {
  protected:
    // Readings go stale only in the test that waits for it.
    explicit ServeHub(std::chrono::milliseconds staleAfter = std::chrono::minutes(1))
        : hub_(settings(staleAfter)) {
        // As the HTTP side is told: after every event appended, and when the streams close.
        hub_.setEventListener([this] {
            // told_ changes under the mutex, so a waiter cannot check it, miss the change and then
            // sleep through the notification.
            std::lock_guard<std::mutex> lock(mutex_);
            ++told_;
            toldChanged_.notify_all();
        });
    }
    // The listener captures this, so it is taken out before the fixture's members are destroyed.
    ~ServeHub() override { hub_.setEventListener(nullptr); }
    // Static because it runs in the initializer list, before the members exist. The log of 8 is
    // small enough for ten readings to overflow it.
    static HubSettings settings(std::chrono::milliseconds staleAfter) {
        HubSettings s;
        s.staleAfter = staleAfter;
        s.eventLogSize = 8;
        return s;
    }
    // An lParam of 0 is an ordinary reading; the driver's notice passes PONDUS_READING_STALE. The
    // record is a local, so its address is valid only for the length of the post.
    void weight(const char *text, int stable = 1, intptr_t lParam = 0) {
        const ScaleData r = record(text, stable);
        hub_.window()->post(hub_.window()->context, WM_SCALE_WEIGHT,
                            reinterpret_cast<uintptr_t>(&r), lParam);
    }
    void link(int32_t online) {
        hub_.window()->post(hub_.window()->context, WM_SCALE_LINK,
                            reinterpret_cast<uintptr_t>(&online), 0);
    }
    // The events after id, waiting for at least `count` of them.
    std::vector<std::string> events(uint64_t after, size_t count, uint64_t *last = nullptr) {
        std::vector<std::string> texts;
        const auto deadline = Clock::now() + kGenerous;
        uint64_t id = after;
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            // The counter is noted before the hub is asked. An event appended after the query then
            // makes told_ differ from seen, and the wait below returns at once instead of losing
            // it.
            const uint64_t seen = told_;
            // The listener needs this mutex, so it is not held during the call into the hub.
            lock.unlock();
            const ScaleHub::Events got = hub_.eventsSince(id);
            for (const auto &event : got.texts) texts.emplace_back(event->text());
            id = got.lastId;
            // Whatever is there is returned, which may be more than count; the exact size checks
            // in the tests thus also catch surplus events.
            if (texts.size() >= count) break;
            lock.lock();
            // At the deadline the events found so far are returned, so a missing event fails the
            // caller's size check and does not hang the test.
            if (!toldChanged_.wait_until(lock, deadline, [&] { return told_ != seen; })) break;
        }
        if (last) *last = id;
        return texts;
    }
    static bool has(const std::string &text, const std::string &part) {
        return text.find(part) != std::string::npos;
    }
    std::mutex mutex_;
    std::condition_variable toldChanged_;
    uint64_t told_ = 0;
    ScaleHub hub_;
};

TEST_F(ServeHub, OneEventPerChangeInOrderAndTheLink) {
    // Six posts with two changes of weight make three events, but all six count in
    // view().readings.
    for (const char *w : {"1.000", "1.000", "1.000", "2.000", "2.000", "3.000"}) weight(w);
    uint64_t last = 0;
    const auto readings = events(0, 3, &last);
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_TRUE(has(readings[0], "\"weightText\":\"1.000\""));
    EXPECT_TRUE(has(readings[1], "\"weightText\":\"2.000\""));
    EXPECT_TRUE(has(readings[2], "\"weightText\":\"3.000\""));
    EXPECT_EQ(hub_.view().readings, 6u);

    // A lost line makes two events: the link itself, then the last reading again, now unsellable.
    link(0);
    const auto lost = events(last, 2, &last);
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_TRUE(has(lost[0], "event: link\ndata: {\"link\":\"offline\"}"));
    EXPECT_TRUE(has(lost[1], "\"link\":\"offline\"") && has(lost[1], "\"sellable\":false"));
    EXPECT_FALSE(hub_.fresh(hub_.view(), Clock::now()));

    link(1);
    weight("3.000");  // the same reading, but the first after the line came back
    // The link coming back does not renew the old reading: it is sent again as not fresh, and only
    // the next post makes it fresh, even with the same weight.
    const auto back = events(last, 3, &last);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_TRUE(has(back[0], "\"link\":\"online\""));
    EXPECT_TRUE(has(back[1], "\"fresh\":false"));
    EXPECT_TRUE(has(back[2], "\"fresh\":true") && has(back[2], "\"sellable\":true"));
}

// The driver's notice that the reading stopped being current (a dropped frame, or none in
// time) carries the last reading, not stable: the stream says at once that it is stale, long
// before the hub's own stale time, and the next valid reading is fresh again.
TEST_F(ServeHub, TheDriversNoticeOfAReadingNoLongerCurrentMakesItStaleAtOnce) {
    weight("1.250");
    uint64_t last = 0;
    ASSERT_EQ(events(0, 1, &last).size(), 1u);
    EXPECT_TRUE(hub_.fresh(hub_.view(), Clock::now()));
    // The fixture's stale time is a minute, so the loss of freshness can only come from this
    // notice.
    weight("1.250", 0, PONDUS_READING_STALE);
    const auto stale = events(last, 1, &last);
    ASSERT_EQ(stale.size(), 1u);
    EXPECT_TRUE(has(stale[0], "\"weightText\":\"1.250\"") && has(stale[0], "\"fresh\":false") &&
                has(stale[0], "\"sellable\":false"))
        << stale[0];
    EXPECT_FALSE(hub_.fresh(hub_.view(), Clock::now()));
    // The weight text has not changed, yet an event is due because the freshness has.
    weight("1.250");
    const auto back = events(last, 1, &last);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(has(back[0], "\"fresh\":true") && has(back[0], "\"sellable\":true")) << back[0];
}

class ServeHubStale : public ServeHub {
  protected:
    // Short enough to wait for; the other hub tests keep the minute, so that a slow machine adds
    // no stale events to their counts.
    ServeHubStale() : ServeHub(std::chrono::milliseconds(300)) {}
};

TEST_F(ServeHubStale, ATooOldReadingBecomesAnEventAndIsNotSellable) {
    weight("1.000");
    uint64_t last = 0;
    ASSERT_EQ(events(0, 1, &last).size(), 1u);
    // No reading for longer than the stale time: the hub says so by itself.
    const auto stale = events(last, 1, &last);
    ASSERT_EQ(stale.size(), 1u);
    EXPECT_TRUE(has(stale[0], "\"fresh\":false") && has(stale[0], "\"sellable\":false"));
    // A reading asked for directly must agree with the stream.
    const json current = hub_.readingJson(hub_.view(), Clock::now());
    EXPECT_FALSE(current["sellable"].get<bool>());
    EXPECT_GE(current["ageMs"].get<int64_t>(), 300);
}

TEST_F(ServeHub, NewClientsAndReconnectsAndClientsLeftBehind) {
    const std::string run = hub_.runId();
    // Before any notification the link counts as online, and the id ends in 0 because no event has
    // been appended.
    EXPECT_EQ(hub_.start(std::nullopt).text,
              "id: " + run + "-0\nevent: link\ndata: {\"link\":\"online\"}\n\n");
    uint64_t last = 0;
    for (const char *w : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}) {
        // Waiting for each event before the next post ties the weights to the ids: weight "1" is
        // event 1 and "10" is event 10.
        weight(w);
        ASSERT_EQ(events(last, 1, &last).size(), 1u);
    }

    // A new client gets the current state and the id to go on from, so nothing falls between the
    // start text and its first eventsSince.
    const ScaleHub::Start fresh = hub_.start(std::nullopt);
    EXPECT_EQ(fresh.lastId, 10u);
    EXPECT_TRUE(has(fresh.text, "\"weightText\":\"10\""));
    // The id is the last event the client has seen, so the replay begins with 9.
    const ScaleHub::Start resumed = hub_.start(8);
    EXPECT_EQ(resumed.text.find("\"weightText\":\"8\""), std::string::npos);
    EXPECT_TRUE(has(resumed.text, "id: " + run + "-9\n") &&
                has(resumed.text, "id: " + run + "-10\n"));
    // The log keeps 8 events: one that lags 9 behind has missed some.
    EXPECT_TRUE(hub_.eventsSince(1).missed);
    // The log now holds 3 to 10. A client at 2 needs 3 next, which is the oldest kept; a client at
    // 1 needs 2, which is gone.
    EXPECT_FALSE(hub_.eventsSince(2).missed);

    // closed is reported even to a client that is up to date and has no event to fetch.
    hub_.closeStreams();
    EXPECT_TRUE(hub_.eventsSince(10).closed);
}

TEST_F(ServeHub, AnAcknowledgementGoesToItsCommandAndALateOneIsDropped) {
    auto acknowledge = [&](uint8_t status) {
        hub_.window()->post(hub_.window()->context, WM_SCALE_WRITEACK,
                            reinterpret_cast<uintptr_t>(&status), 0);
    };
    const uint64_t tare = hub_.expectAcknowledgement();
    // The deadline has already passed, so the wait gives up at once, but the tare's place in the
    // queue stays to catch its late answer.
    EXPECT_FALSE(hub_.waitForAcknowledgement(tare, Clock::now()));  // gave up: 504
    const uint64_t zero = hub_.expectAcknowledgement();
    // An acknowledgement carries no command, only a status, so order alone assigns it. Without the
    // place kept for the tare, the zero would be reported with this '3'.
    acknowledge('3');  // the tare's refusal, late
    acknowledge('0');  // the zero's
    EXPECT_EQ(hub_.waitForAcknowledgement(zero, Clock::now() + kGenerous), '0');
}

// Time is passed in as an argument, so the grace of 2 s is tested without sleeping.
TEST(ServeAckLedger, AnswersInOrderLateOnesDroppedWithinTheGrace) {
    using namespace std::chrono_literals;
    const AckLedger::Clock::time_point t0{};
    struct Case {
        const char *name;
        // Steps: e expect, a abandon the oldest still waiting, w withdraw the newest, digit an
        // acknowledgement with that status; '+' lets 3 s pass.
        const char *steps;
        const char *answers;  // per ticket in order: its status, or '-' for none
    };
    // In "eae30" the second command waits while '3' goes to the one that gave up and '0' to it. In
    // "ea+e0" the 3 s exceed the grace, so the first claim has lapsed and '0' reaches the second
    // command. A withdrawn command leaves no claim, and an early answer is not saved for a later
    // command.
    const Case cases[] = {
        {"each command its own answer", "e0e1", "01"},
        {"a late answer goes to the command that gave up", "ea" "e" "30", "-0"},
        {"a command not sent expects nothing", "ewe" "0", "-0"},
        {"an answer nobody expects is dropped", "3e0", "0"},
        {"a lost answer costs only the grace time", "ea+e0", "-0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AckLedger ledger(2s);
        auto now = t0;
        std::vector<uint64_t> tickets;
        std::vector<char> answers;
        for (const char *step = c.steps; *step; ++step) {
            if (*step == 'e') {
                tickets.push_back(ledger.expect());
                answers.push_back('-');
            } else if (*step == 'a') {
                for (size_t i = 0; i < tickets.size(); ++i) {
                    if (answers[i] == '-') {
                        ledger.abandon(tickets[i], now);
                        // 'x' marks a ticket that no longer waits, so that the next 'a' picks the
                        // following one; it is shown as '-' at the end.
                        answers[i] = 'x';
                        break;
                    }
                }
            } else if (*step == 'w') {
                ledger.withdraw(tickets.back());
                answers.back() = 'x';
            } else if (*step == '+') {
                now += 3s;
            } else {
                ledger.acknowledge(static_cast<uint8_t>(*step), now);
                // Tickets that gave up are asked too: if one were handed a status, it would
                // overwrite the 'x' and the row would fail.
                for (size_t i = 0; i < tickets.size(); ++i) {
                    if (const auto status = ledger.take(tickets[i])) answers[i] = char(*status);
                }
            }
        }
        std::string got;
        for (char a : answers) got += a == 'x' ? '-' : a;
        EXPECT_EQ(got, c.answers);
    }
}

TEST(ServeSse, EventTextAndLastEventIdOfThisRunOnly) {
    EXPECT_EQ(sseEvent("r1", 7, "link", {{"link", "online"}}),
              "id: r1-7\nevent: link\ndata: {\"link\":\"online\"}\n\n");
    // A byte that is not valid UTF-8 becomes U+FFFD. The JSON library's dump throws on it by
    // default, which would cost the whole event.
    EXPECT_EQ(jsonText(json("a\xff")), "\"a\xef\xbf\xbd\"");
    EXPECT_EQ(lastEventId("r1-42", "r1"), 42u);
    // Ids of another run count events of another log, so they must not resume this one. The run
    // must match as a whole: "r12-4" begins with "r1" but is refused.
    for (const char *other : {"r0-42", "42", "r1-", "r1-4x", "", "r1x42", "r12-4"}) {
        EXPECT_EQ(lastEventId(other, "r1"), std::nullopt) << other;
    }
    const std::string run = newRunId();
    EXPECT_EQ(run.size(), 16u);
    EXPECT_NE(run, newRunId());
}

TEST(ServeRequestTarget, PathQueryAndLogText) {
    // The path keeps %2F as it is, so an encoded slash cannot turn into a separator and reach
    // /v1/weight/stable. The query is decoded: "5%30" gives "50" and '+' a blank. The empty part
    // between the two '&' is skipped, and x without '=' gets an empty value.
    const auto parsed = parseRequestTarget("/v1/weight%2Fstable?timeout_ms=5%30&a+b=c+d&&x");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->path, "/v1/weight%2Fstable");
    const std::multimap<std::string, std::string> params = {
        {"timeout_ms", "50"}, {"a b", "c d"}, {"x", ""}};
    EXPECT_EQ(parsed->params, params);
    // Only a target that begins with '/' is taken, and a broken escape is refused in the path as
    // well as in the query.
    for (const char *bad : {"", "v1/weight", "http://x/v1", "/%4", "/%zz", "/?a=%g1"}) {
        EXPECT_FALSE(parseRequestTarget(bad)) << bad;
    }
    // A raw line break would start a second log line that looks genuine. '%' is escaped as well,
    // so an escape in the log cannot be confused with the same characters in the request.
    EXPECT_EQ(printableForLog("/\npondus-serve: stopping\x7f%"),
              "/%0Apondus-serve: stopping%7F%25");
    // The limit counts bytes of the input, not of the longer output: '/', the line break and two
    // 'a' make 4. The total is 2 + 300.
    EXPECT_EQ(printableForLog("/\n" + std::string(300, 'a'), 4), "/%0Aaa... (302 bytes)");
}

TEST(ServeLogThrottle, TheFirstLinesOfAWindowAndThenOneLineForTheRest) {
    using namespace std::chrono_literals;
    LogThrottle throttle("refused requests", 3, 10s);
    const LogThrottle::Clock::time_point t0{};
    std::string written;
    int watches = 0;
    // The last call comes at 490 ms, so all 50 fall in the window opened by the first: 3 are
    // written and 47 held back.
    for (int i = 0; i < 50; ++i) {
        const auto decision = throttle.admit(t0 + i * 10ms);
        written += decision.write ? 'w' : '.';
        watches += decision.watch ? 1 : 0;
        EXPECT_EQ(decision.summary, "");
    }
    EXPECT_EQ(written, "www" + std::string(47, '.'));
    // One call in the window asks for a watch, so the caller need not arrange a summary for every
    // line held back.
    EXPECT_EQ(watches, 1);
    EXPECT_EQ(throttle.windowEnd(), t0 + 10s);
    EXPECT_EQ(throttle.summarize(t0 + 10s), "... 47 more refused requests in the last 10 s");
    // Telling the count also clears it, so the same lines are not reported twice.
    EXPECT_EQ(throttle.summarize(t0 + 10s), "");
    // The next window writes its first lines again; what it holds back is told by the next
    // window's first line when nobody asked for it before (or by the stop, with its own span).
    EXPECT_TRUE(throttle.admit(t0 + 11s).write);
    // With the line at 11 s these make four in the window, one more than it writes. The line at 25
    // s opens a new window and brings the summary along.
    for (int i = 0; i < 3; ++i) throttle.admit(t0 + 12s);
    EXPECT_EQ(throttle.admit(t0 + 25s).summary, "... 1 more refused requests in the last 10 s");
    for (int i = 0; i < 3; ++i) throttle.admit(t0 + 26s);
    // The window opened at 25 s is still running, so the summary gives the time elapsed: 2.5 s,
    // written as 3.
    EXPECT_EQ(throttle.summarize(t0 + 27500ms), "... 1 more refused requests in the last 3 s");
}

}  // namespace
}  // namespace pondus::serve::test
