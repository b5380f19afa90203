// The host's frames and the board's answers.
#include <gtest/gtest.h>

#include <cctype>

#include "model/block_check.h"
#include "model_bench.h"

namespace boardtest {
namespace {

using pondus::board::blockCheck;

TEST(BlockCheck, KnownFramesOfEveryFamily) {
    struct Case {
        Bytes frame;          // start byte through end byte
        uint8_t expected[5];  // Zantor, Telvo, Orvel, Sivra, Quavin
    };
    const Case cases[] = {
        {{0x02, 'R', 'F', 0x03}, {0x17, 0x17, 0x15, 0x14, 0x14}},
        {{0x02, 'R', 'C', 0x03}, {0x12, 0x12, 0x10, 0x31, 0x31}},  // 'R'^'C' is XON
        {{0x02, 'W', 'T', 0x03}, {0x00, 0x00, 0x02, 0x23, 0x23}},
        {{0x02, 0x03}, {0x03, 0x03, 0x01, 0x20, 0x20}},
    };
    for (const Case &c : cases) {
        for (Family family : kAllFamilies) {
            const uint8_t want = c.expected[static_cast<int>(family)];
            EXPECT_EQ(blockCheck(family, c.frame), want) << familyName(family);
            EXPECT_EQ(hostBcc(family, c.frame), want) << "test helper, " << familyName(family);
        }
    }
}

// One host frame and the board's answer, after some operator commands.
enum class Check { Right, Spoiled, ZantorRule };

struct AnswerCase {
    const char *name;
    Family family;
    std::vector<std::string> setup;
    char kind;  // of the request and of the answer: 'W' or 'R'
    char command;
    std::string payload;
    char status;
    Check check = Check::Right;
};

Bytes spoil(Bytes frame) {
    // The block check is the last byte; the test for empty keeps GCC 12 at -O3 from taking
    // back() for a write before the start (-Wstringop-overflow).
    if (!frame.empty()) frame.back() ^= 0x01;
    return frame;
}

Bytes requestOf(const AnswerCase &c) {
    const Family rule = c.check == Check::ZantorRule ? Family::Zantor : c.family;
    Bytes frame =
        c.kind == 'R' ? readRequest(rule, c.command) : writeCommand(rule, c.command, c.payload);
    return c.check == Check::Spoiled ? spoil(frame) : frame;
}

TEST(BoardAnswers, StatusOfEachCase) {
    using F = Family;
    // clang-format off
    const AnswerCase cases[] = {
        {"tare accepted",                    F::Zantor, {"load 1.250"},       'W', 'T', "",         '0'},
        {"write with wrong block check",     F::Zantor, {},                   'W', 'T', "",         '1', Check::Spoiled},
        {"read with wrong block check",      F::Sivra,  {},                   'R', 'F', "",         '1', Check::Spoiled},
        {"Orvel check covers the start",     F::Orvel,  {},                   'W', 'Z', "",         '0'},
        {"Zantor rule on a Sivra board",     F::Sivra,  {},                   'W', 'Z', "",         '1', Check::ZantorRule},
        {"preset tare on Telvo",             F::Telvo,  {},                   'W', 'u', "00000500", '2'},
        {"Orvel start on Zantor",            F::Zantor, {},                   'W', 'A', "",         '2'},
        {"checksum on Zantor",               F::Zantor, {},                   'W', '*', "0123456789ABCDEF", '2'},
        {"verify on Sivra",                  F::Sivra,  {},                   'W', 'd', "01234567", '2'},
        {"scale switch S on Orvel",          F::Orvel,  {},                   'W', 'S', "1",        '2'},
        {"first weight on Telvo",            F::Telvo,  {"span on"},          'W', 'q', "",         '2'},
        {"unknown letter",                   F::Quavin, {},                   'W', 'Y', "",         '2'},
        {"configuration read on Telvo",      F::Telvo,  {},                   'R', 'C', "",         '2'},
        {"status read on Zantor",            F::Zantor, {},                   'R', 'S', "",         '2'},
        {"session read with wrong check",    F::Telvo,  {},                   'R', 's', "",         '1', Check::Spoiled},
        {"span read with wrong check",       F::Zantor, {},                   'R', 'D', "",         '1', Check::Spoiled},
        {"tare of a negative gross",         F::Quavin, {"load -0.010"},      'W', 'T', "",         '3'},
        {"tare while the platter moves",     F::Telvo,  {"load 1", "unstable on"}, 'W', 'T', "",    '3'},
        {"tare in overload",                 F::Zantor, {"load 1", "overload"}, 'W', 'T', "",       '3'},
        {"digital tare above capacity",      F::Zantor, {},                   'W', 'U', "00030001", '3'},
        {"digital tare, Telvo six digits",   F::Telvo,  {},                   'W', 'U', "002500",   '0'},
        {"digital tare, Telvo given eight",  F::Telvo,  {},                   'W', 'U', "00002500", '6'},
        {"zero within 2 %",                  F::Zantor, {"load 0.600"},       'W', 'Z', "",         '0'},
        {"zero beyond 2 %",                  F::Zantor, {"load 0.605"},       'W', 'Z', "",         '4'},
        {"zero below -2 %",                  F::Orvel,  {"load -0.605"},      'W', 'Z', "",         '4'},
        {"power-on zero within 10 %",        F::Sivra,  {"load 3.000"},       'W', 'z', "",         '0'},
        {"power-on zero beyond 10 %",        F::Sivra,  {"load 3.005"},       'W', 'z', "",         '4'},
        {"zero while moving",                F::Zantor, {"unstable on"},      'W', 'Z', "",         '4'},
        {"zero adjust, span switch off",     F::Telvo,  {},                   'W', 'X', "",         '5'},
        {"inner counts, span switch off",    F::Zantor, {},                   'W', 'I', "",         '5'},
        {"span write, span switch off",      F::Zantor, {},                   'W', 'D', "0000300000001000000020000502", '5'},
        {"span adjust, span switch on",      F::Orvel,  {"span on", "load 10"}, 'W', 'P', "",       '0'},
        {"span adjust, empty platter",       F::Orvel,  {"span on"},          'W', 'P', "",         '6'},
        {"scale switch payload",             F::Zantor, {},                   'W', 'S', "2",        '6'},
        {"Orvel scale switch",               F::Orvel,  {},                   'W', 'L', "1",        '0'},
        {"Orvel pack mode",                  F::Orvel,  {},                   'W', 'M', "F",        '0'},
        {"Orvel mode without payload",       F::Orvel,  {},                   'W', 'M', "",         '6'},
        {"Zantor mode with payload",         F::Zantor, {},                   'W', 'M', "0",        '6'},
        {"forced status",                    F::Zantor, {"status 4"},         'W', 'N', "",         '4'},
    };
    // clang-format on
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(c.family);
        for (const std::string &line : c.setup) bench.op(line);
        const BoardFrame answer = bench.ask(requestOf(c));
        EXPECT_EQ(answer.kind(), c.kind);
        EXPECT_EQ(answer.status(), c.status);
        if (c.status != '0') {
            EXPECT_EQ(answer.data().find_first_not_of('0'), std::string::npos) << answer.data();
        }
    }
}

TEST(BoardAnswers, AcknowledgementBytes) {
    // 02 'W' '0' 03 and the block check: 'W'^'0'^03 = 0x64 (Zantor), ^02 = 0x66 (Orvel),
    // 'W'^'0' = 0x67 (Sivra).
    const std::pair<Family, Bytes> cases[] = {
        {Family::Zantor, {0x02, 'W', '0', 0x03, 0x64}},
        {Family::Orvel, {0x02, 'W', '0', 0x03, 0x66}},
        {Family::Sivra, {0x02, 'W', '0', 0x03, 0x67}},
    };
    for (const auto &[family, expected] : cases) {
        Bench bench(family);
        EXPECT_EQ(bench.model.receive(writeCommand(family, 'N'), 0), expected)
            << familyName(family);
    }
}

TEST(BoardAnswers, ReadRepliesHaveTheLengthsTheHostSortsBy) {
    for (Family family : kAllFamilies) {
        SCOPED_TRACE(familyName(family));
        Bench bench(family);
        const BoardFrame version = bench.read('F');
        EXPECT_EQ(version.status(), '0');
        EXPECT_EQ(version.endIndex(), 6u);
        for (char c : version.data()) EXPECT_TRUE(c != 0x02 && c != 0x03 && c != 0x0D);
        EXPECT_EQ(bench.read('D').endIndex(), 31u);
        const BoardFrame s = bench.read('s');
        EXPECT_EQ(s.status(), '0');
        EXPECT_EQ(s.endIndex(), 11u);
        // A read the board refuses keeps its length, so the host sorts the status to it;
        // span data carry no status on to the host, so a refused span read has no data.
        EXPECT_EQ(bench.read('C').endIndex(), 43u);
        BoardFrame spoiled = bench.ask(spoil(readRequest(family, 'F')));
        EXPECT_EQ(spoiled.status(), '1');
        EXPECT_EQ(spoiled.endIndex(), 6u);
        spoiled = bench.ask(spoil(readRequest(family, 's')));
        EXPECT_EQ(spoiled.endIndex(), 11u);
        spoiled = bench.ask(spoil(readRequest(family, 'D')));
        EXPECT_EQ(spoiled.endIndex(), 3u);
    }
}

TEST(BoardAnswers, FramesSplitAcrossReadsAndNoiseBetweenThem) {
    Bench bench(Family::Telvo);
    Bytes stream{0x55, 0x0D, 0x03};  // noise before the frame
    const Bytes request = readRequest(Family::Telvo, 'F');
    stream.insert(stream.end(), request.begin(), request.end());
    const Bytes first(stream.begin(), stream.begin() + 5);
    const Bytes rest(stream.begin() + 5, stream.end());
    EXPECT_TRUE(bench.send(first).empty());
    bench.now += 100;
    EXPECT_EQ(bench.ask(rest).status(), '0');
}

TEST(BoardAnswers, AHalfFrameIsForgottenAfterAPause) {
    Bench bench(Family::Zantor);
    bench.op("xoff");
    const Bytes request = writeCommand(Family::Zantor, 'T');
    EXPECT_TRUE(bench.send(Bytes(request.begin(), request.begin() + 2)).empty());
    bench.now += 1000;  // the host gave up on that frame
    bench.send({0x11});
    EXPECT_TRUE(bench.model.streaming());
}

TEST(BoardAnswers, FlowControlValuesInsideFramesAreData) {
    // 'R' ^ 'B' ^ 03 = 0x13 (XOFF) and 'R' ^ '@' ^ 03 = 0x11 (XON) as Zantor block checks.
    Bench bench(Family::Zantor);
    const Bytes xoffCheck = readRequest(Family::Zantor, 'B');
    ASSERT_EQ(xoffCheck.back(), 0x13);
    EXPECT_EQ(bench.ask(xoffCheck).status(), '2');
    EXPECT_TRUE(bench.model.streaming());
    bench.op("xoff");
    const Bytes xonCheck = readRequest(Family::Zantor, '@');
    ASSERT_EQ(xonCheck.back(), 0x11);
    EXPECT_EQ(bench.ask(xonCheck).status(), '2');
    EXPECT_FALSE(bench.model.streaming());
}

TEST(BoardAnswers, ConfigurationBlockWrittenAndReadBack) {
    for (Family family : {Family::Zantor, Family::Sivra, Family::Quavin}) {
        SCOPED_TRACE(familyName(family));
        Bench bench(family);
        const std::string factory = bench.read('C').data();
        EXPECT_EQ(factory.size(), 40u);
        const std::string block = "0123456789ABCDEF0123456789ABCDEF01234567";
        EXPECT_EQ(bench.write('C', block.substr(0, 39)), '6');
        EXPECT_EQ(bench.write('C', block), '0');
        EXPECT_EQ(bench.read('C').data(), block);
        EXPECT_EQ(bench.write('f'), '0');
        EXPECT_EQ(bench.read('C').data(), factory);
    }
}

TEST(BoardAnswers, SpanWrittenInBothLayoutsAndReadInTheLongOne) {
    struct Case {
        Family family;
        std::string payload;
        std::string readBack;  // full, calibrate, second, e2, e1
    };
    const Case cases[] = {
        {Family::Zantor, "0000300000002000000000000502", "0000300000002000000000000502"},
        {Family::Quavin, "0006000000050000000400002010", "0006000000050000000400002010"},
        // Calibration weight first, then the full weight; e2 and e1 with four digits; the
        // second weight keeps its value.
        {Family::Telvo, "00200000300000050002", "0000300000002000000200000502"},
        {Family::Orvel, "00500001500000020001", "0001500000005000000200000201"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(familyName(c.family));
        Bench bench(c.family);
        bench.op("span on");
        EXPECT_EQ(bench.write('D', c.payload), '0');
        EXPECT_EQ(bench.read('D').data(), c.readBack);
    }
    Bench bench(Family::Telvo);
    bench.op("span on");
    EXPECT_EQ(bench.write('D', "0000300000002000000000000502"), '6') << "long layout on Telvo";
    EXPECT_EQ(bench.write('D', "00200000300001000002"), '6') << "e2 of 100 does not fit";
    EXPECT_EQ(bench.write('D', "00200000000000050002"), '6') << "no capacity";
}

TEST(Authentication, SessionChecksumAndVerifyWithMixing) {
    for (Family family : {Family::Telvo, Family::Orvel}) {
        SCOPED_TRACE(familyName(family));
        Bench bench(family);
        EXPECT_EQ(bench.write('*', std::string(16, '0')), '6') << "no session handed out yet";

        const std::string session = bench.read('s').data();
        ASSERT_EQ(session.size(), 8u);
        for (char c : session) EXPECT_TRUE(isxdigit(c) && !islower(c)) << session;
        // Eight digits padded with zeros, as the host writes them.
        const std::string checksum = std::string("1a2B3c4D") + "00000000";
        EXPECT_EQ(bench.write('*', hostMix(checksum, session)), '0');
        EXPECT_EQ(bench.model.checksum(), "1A2B3C4D00000000");

        const std::string next = bench.read('s').data();
        EXPECT_NE(next, session);
        EXPECT_EQ(bench.write('d', hostMix("1A2B3C4D", next)), '0');
        EXPECT_EQ(bench.write('d', hostMix("1a2b3c4d", next)), '0');
        EXPECT_EQ(bench.write('d', hostMix("1A2B3C4E", next)), '1');
        EXPECT_EQ(bench.write('d', hostMix("1A2B3C4D", session)), '1') << "an old session";
    }
}

TEST(Authentication, QuavinPlainAndOrvelCode) {
    Bench quavin(Family::Quavin);
    EXPECT_EQ(quavin.write('d', "0BADC0DE"), '1') << "nothing stored yet";
    EXPECT_EQ(quavin.write('*', "0BADC0DE"), '0');
    EXPECT_EQ(quavin.write('d', "0badc0de"), '0');
    EXPECT_EQ(quavin.write('d', std::string(8, '\0')), '1');
    EXPECT_EQ(quavin.write('*', "0BADC0DE0BADC0DE"), '6');

    pondus::board::BoardOptions options = optionsFor(Family::Orvel);
    options.orvelCode = "5A5A0F0F";
    Bench orvel(options);
    EXPECT_EQ(orvel.write('d', "5A5A0F0F"), '0') << "before any session";
    EXPECT_EQ(orvel.write('d', "5A5A0F0E"), '1');

    Bench telvo(Family::Telvo);
    telvo.read('s');
    EXPECT_EQ(telvo.write('d', "5A5A0F0F"), '1');
}

TEST(Authentication, CarNoOnFamiliesWithoutSessions) {
    Bench bench(Family::Sivra);
    const std::string first = bench.read('s').data();
    EXPECT_EQ(first.size(), 8u);
    EXPECT_EQ(bench.read('s').data(), first) << "a CAR_NO does not change";
    bench.op("carno 12345678");
    EXPECT_EQ(bench.read('s').data(), "12345678");
}

}  // namespace
}  // namespace boardtest
