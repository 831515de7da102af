/*
 * Builds events, sessions and node views by hand, has them written as JSON text, and compares that
 * text byte for byte with literals. The logoff line is also read back, since a finished session
 * must survive the round trip: once through the general reader, once as JSON only, and once
 * through a plain reader that may decline a line. Cases are variations of one good line, changed
 * in one place each. Lines carry local times with an offset, so a test that writes them holds a
 * ScopedTimeZone meanwhile; the same two fixed instants serve throughout.
 */
#include "sessions/json_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "sessions/local_time.h"
#include "tests/support/scoped_time_zone.h"

namespace {

// A POSIX zone string counts hours west of UTC, so -1 means one hour ahead. Summer time runs from
// the last Sunday of March to the last Sunday of October, changing back at 03:00. With the rules
// spelled out, no zone database is needed for this zone.
constexpr const char* central_europe = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr std::int64_t christmas_evening = 1798229643;  // 2026-12-25T20:14:03Z
// 1260 seconds are 21 minutes, so this instant is 19:53:03 UTC, or 20:53:03+01:00 in the Central
// European zone.
constexpr std::int64_t twenty_one_minutes_before = christmas_evening - 1260;

// Every field is filled, so all five caller keys show up in a line. The tests search for these
// exact values, so a change here must be carried into their literals.
CallerRecord john() { return {"JOHN", "SMITH", "PERTH, WA", 100, 45}; }

// The session begins at the very moment of the event and was seen from its start, so "since"
// equals "time" in the line.
Event logon_event() {
  Event e;
  e.kind = EventKind::logon;
  e.time = christmas_evening;
  e.node = 2;
  e.session = Session{2, john(), christmas_evening, true};
  return e;
}

// The session began 1260 seconds before the event and was not seen from its start, the opposite of
// the logon. Both `time` and `until` are set to the end, so a test that moves the end has to
// change the two together.
Event logoff_event(CallerRecord who, EndReason reason = EndReason::ready) {
  Event e;
  e.kind = EventKind::logoff;
  e.time = christmas_evening;
  e.node = 2;
  e.session = Session{2, std::move(who), twenty_one_minutes_before, false};
  e.until = christmas_evening;
  e.reason = reason;
  return e;
}

// Keys are compared as text, not as parsed JSON, so a change of order, spacing or number format
// fails here. Keys that do not apply to an event are left out, as "nodes" is everywhere but in the
// start line.
TEST(JsonText, EachEventIsOneLineWithItsKeysInOrder) {
  ScopedTimeZone zone(central_europe);
  Event start;
  start.kind = EventKind::start;
  start.time = christmas_evening;
  start.nodes = 4;
  Event state;
  state.kind = EventKind::state;
  state.time = christmas_evening;
  state.node = 2;
  state.state = NodeState::in_use;
  state.previous = NodeState::ready;
  Event stop;
  stop.kind = EventKind::stop;
  stop.time = christmas_evening;
  // Copied from the finished stop event, so the two lines may differ only in the "dropped" key,
  // which comes last and is absent from the plain stop line.
  Event dropped = stop;
  dropped.dropped = 3;
  // The clock set back a minute before the session's start while it went on.
  Event set_back = logoff_event(john(), EndReason::ready);
  // The end is now 20:52:03 local time against a start of 20:53:03. The line keeps both times as
  // they are, but its "seconds" must be 0 and not -60.
  set_back.until = set_back.time = set_back.session->since - 60;

  // The caller object is the same in the logon and both logoff lines, so it is written once and
  // spliced into each.
  const std::string caller =
      R"("caller":{"first_name":"JOHN","last_name":"SMITH","location":"PERTH, WA",)"
      R"("security_level":100,"minutes_left":45})";
  struct Case {
    const char* name;
    Event event;
    std::string line;
  };
  const Case cases[] = {
      {"start", start, R"({"time":"2026-12-25T21:14:03+01:00","event":"start","nodes":4})"},
      {"state", state,
       R"({"time":"2026-12-25T21:14:03+01:00","event":"state","node":2,"state":"in use",)"
       R"("previous":"ready"})"},
      {"logon", logon_event(),
       R"({"time":"2026-12-25T21:14:03+01:00","event":"logon","node":2,)" + caller +
           R"(,"since":"2026-12-25T21:14:03+01:00","seen_start":true})"},
      {"logoff", logoff_event(john(), EndReason::next_caller),
       R"({"time":"2026-12-25T21:14:03+01:00","event":"logoff","node":2,)" + caller +
           R"(,"since":"2026-12-25T20:53:03+01:00","until":"2026-12-25T21:14:03+01:00",)"
           R"("seconds":1260,"seen_start":false,"reason":"next caller"})"},
      {"a logoff dated before its logon", set_back,
       R"({"time":"2026-12-25T20:52:03+01:00","event":"logoff","node":2,)" + caller +
           R"(,"since":"2026-12-25T20:53:03+01:00","until":"2026-12-25T20:52:03+01:00",)"
           R"("seconds":0,"seen_start":false,"reason":"ready"})"},
      {"stop", stop, R"({"time":"2026-12-25T21:14:03+01:00","event":"stop"})"},
      {"dropped events, last", dropped,
       R"({"time":"2026-12-25T21:14:03+01:00","event":"stop","dropped":3})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(event_line(c.event), c.line);
  }
}

// Door-file text is the PC's character set; in a line it is UTF-8 with every
// control escaped, and it reads back to the very bytes.
TEST(JsonText, HostileTextIsEscapedAndReadsBack) {
  ScopedTimeZone zone(central_europe);
  // The explicit length 5 keeps the NUL inside the last name; without it the string would end
  // after "N". The bytes 0x81 and 0x9b are ü and ¢ in code page 437. The negative level and the
  // 70000 minutes check that numbers are neither clamped nor cut to 16 bits.
  const CallerRecord hostile{"J\x1b[2J\"\\\x81", std::string("N\0L\x7f\n", 5), "$(touch x)`;'\x9b",
                             -5, 70000};
  const Event event = logoff_event(hostile, EndReason::off_hook);
  const std::string line = event_line(event);
  for (char c : line) {
    SCOPED_TRACE(static_cast<int>(c));
    // The cast matters where char is signed: the UTF-8 bytes of ü are above 0x7f, would be
    // negative, and would wrongly count as below 0x20.
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f);
  }
  EXPECT_NE(line.find(R"("first_name":"J\u001b[2J\"\\ü")"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("last_name":"N\u0000L\u007f\n")"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("location":"$(touch x)`;'¢")"), std::string::npos) << line;

  const std::optional<FinishedSession> back = finished_session_of(line);
  ASSERT_TRUE(back);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(*back, (FinishedSession{*event.session, event.until, EndReason::off_hook}));
  EXPECT_EQ(back->seconds(), 1260);
}

// Each refused line differs from an accepted one by a single defect, so a refusal can be laid to
// that defect. Both readers have to agree on all of them.
TEST(JsonText, OnlyAWholeLogoffLineReadsBackAsASession) {
  ScopedTimeZone zone(central_europe);
  const std::string good = event_line(logoff_event(john()));
  // Replaces only the first match of `from`. A text that is not found is reported and the line
  // comes back unchanged. ASSERT_NE cannot be used, because it returns void and this lambda
  // returns a string.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string line = good;
    const std::size_t at = line.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? line : line.replace(at, from.size(), to);
  };
  // Both readings: by the line's fixed shape where it has it, and as JSON.
  for (const auto read : {finished_session_of, finished_session_of_json}) {
    // Without this the refusals further down would prove nothing: a reader that turned down every
    // line would pass them.
    ASSERT_TRUE(read(good));
    // Written elsewhere in another zone, or in UTC: the same instants.
    EXPECT_EQ(read(with("21:14:03+01:00", "20:14:03Z"))->until, christmas_evening);
    // 14:23:03 at five and a half hours behind UTC is 19:53:03 UTC, the same instant as
    // 20:53:03+01:00.
    EXPECT_EQ(read(with("20:53:03+01:00", "14:23:03-05:30"))->session.since,
              twenty_one_minutes_before);
  }

  struct Case {
    const char* name;
    std::string line;
  };
  // The "caller null" case cuts from the caller's opening brace to the first closing brace in the
  // line. That works because the caller is the first object to close and no text before it holds a
  // brace.
  const Case refused[] = {
      {"empty", ""},
      {"not JSON", "logoff 2 JOHN SMITH"},
      {"cut short", good.substr(0, good.size() - 1)},
      {"two values", good + " {}"},
      {"an array", "[" + good + "]"},
      {"a logon", event_line(logon_event())},
      {"no event", with(R"("event":"logoff",)", "")},
      {"no node", with(R"("node":2,)", "")},
      {"a node as text", with(R"("node":2)", R"("node":"2")")},
      {"node 0", with(R"("node":2)", R"("node":0)")},
      {"node 251", with(R"("node":2)", R"("node":251)")},
      {"a fractional level", with(R"("security_level":100)", R"("security_level":1.5)")},
      {"minutes beyond an int", with(R"("minutes_left":45)", R"("minutes_left":99999999999)")},
      {"no caller", with(R"("caller":{)", R"("who":{)")},
      {"caller null", with(good.substr(good.find(R"({"first_name")"),
                                       good.find('}') + 1 - good.find(R"({"first_name")")),
                           "null")},
      {"a location as a number", with(R"("location":"PERTH, WA")", R"("location":7)")},
      {"no seen_start", with(R"("seen_start":false,)", "")},
      {"seen_start as a number", with(R"("seen_start":false)", R"("seen_start":0)")},
      {"an unknown reason", with(R"("reason":"ready")", R"("reason":"hung up")")},
      {"a time without its offset",
       with(R"("until":"2026-12-25T21:14:03+01:00")", R"("until":"2026-12-25T21:14:03")")},
      {"a time as a number",
       with(R"("until":"2026-12-25T21:14:03+01:00")", R"("until":1798229643)")},
      {"the 30th of February", with("2026-12-25T20:53", "2026-02-30T20:53")},
      {"hour 24", with("20:53:03+01:00", "24:53:03+01:00")},
  };
  // A board that does not keep a field leaves it out: it reads back unknown.
  std::string sparse = with(R"("location":"PERTH, WA",)", "");
  // "minutes_left" is the caller's last key, so the comma before it has to go too, or the object
  // would end in a stray comma. The location, removed above, took the comma after it instead.
  sparse.erase(sparse.find(R"(,"minutes_left":45)"),
               std::string_view(R"(,"minutes_left":45)").size());
  const auto unknown = finished_session_of(sparse);
  ASSERT_TRUE(unknown) << "no location and no minutes";
  // A key left out must come back as no value, distinct from an empty text or a 0, while the level
  // that is still there keeps its 100.
  EXPECT_EQ(unknown->session.caller.location, std::nullopt);
  EXPECT_EQ(unknown->session.caller.minutes_left, std::nullopt);
  EXPECT_EQ(unknown->session.caller.security_level, 100);
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(finished_session_of(c.line)) << c.line;
    EXPECT_FALSE(finished_session_of_json(c.line)) << c.line;
  }
}

// Every node of a board, 1 to 250, is a session, whichever way the line is
// read back: by its fixed shape, or as JSON.
TEST(JsonText, ALogoffLineOfAnyNodeOfABoardIsASession) {
  ScopedTimeZone zone(central_europe);
  const std::string good = event_line(logoff_event(john()));
  struct Case {
    const char* node;
    int read;  // 0: no session
  };
  // The edges are 1 and 250, with 0 and 251 just outside. "2500" catches a reader that stops after
  // three digits and takes 250, and "12.5" one that stops at the point and takes 12.
  const Case cases[] = {{"1", 1},   {"12", 12},  {"250", 250}, {"0", 0},
                        {"251", 0}, {"2500", 0}, {"-1", 0},    {"12.5", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    std::string line = good;
    // The 8 characters replaced are "node":2 with its quotes, so the case's text stands where the
    // digit was, with the comma after it untouched.
    line.replace(line.find(R"("node":2)"), 8, std::string(R"("node":)") + c.node);
    const std::optional<FinishedSession> read = finished_session_of(line);
    const std::optional<FinishedSession> json = finished_session_of_json(line);
    // 0 can stand for "no session" because node 0 is itself refused, so it is never a node that
    // was read.
    EXPECT_EQ(read ? read->session.node : 0, c.read);
    EXPECT_EQ(json ? json->session.node : 0, c.read);
  }
}

// The plain reading that counts the calls of a long log at start reads a
// line just as JSON does, or not at all (JSON then reads it): every change
// to a line as event_line writes it, kept or refused.
TEST(JsonText, ALineReadPlainlyIsTheSessionJsonReads) {
  ScopedTimeZone zone(central_europe);
  const std::string good = event_line(logoff_event(john()));
  struct Case {
    const char* name;
    std::string from, to;
    bool plain;  // read plainly
  };
  const Case cases[] = {
      {"as written", "", "", true},
      {"no location or levels", R"(,"location":"PERTH, WA","security_level":100,"minutes_left":45)",
       "", true},
      {"continuing a call", R"("reason":"ready")", R"("reason":"stop","continues":true)", true},
      {"with dropped events", R"("reason":"ready")", R"("reason":"ready","dropped":3)", true},
      {"a level of the least int", R"("security_level":100)", R"("security_level":-2147483648)",
       true},
      {"in UTC", "21:14:03+01:00", "20:14:03Z", true},
      {"seen from its start", R"("seen_start":false)", R"("seen_start":true)", true},
      {"a fleet's board", R"("event":"logoff",)", R"("event":"logoff","board":"east",)", true},
      {"a board of no name", R"("event":"logoff",)", R"("event":"logoff","board":"",)", true},
      {"a board escaped", R"("event":"logoff",)", R"("event":"logoff","board":"e\u0001",)", false},
      {"a board as a number", R"("event":"logoff",)", R"("event":"logoff","board":7,)", false},
      {"a board after the node", R"("node":2,)", R"("node":2,"board":"east",)", false},
      {"an escaped quote", R"("SMITH")", R"("SM\"ITH")", false},
      {"a date in an escaped text", R"("PERTH, WA")", R"("\"until\":\"2027-01-01T00:00:00Z\"")",
       false},
      {"a letter escaped", R"("SMITH")", R"("SM\u0049TH")", false},
      {"a letter past ASCII", R"("SMITH")", "\"SM\xc3\x84TH\"", true},
      {"a letter of four bytes", R"("SMITH")", "\"SM\xf0\x9f\x98\x80TH\"", true},
      {"a control character past ASCII", R"("SMITH")", "\"SM\xc2\x85TH\"", true},
      {"a board past ASCII", R"("event":"logoff",)", "\"event\":\"logoff\",\"board\":\"\xc3\xa9\",",
       true},
      {"a byte that is no UTF-8", R"("SMITH")", "\"SM\x84TH\"", false},
      {"a sequence cut short", R"("SMITH")", "\"SM\xc3\"", false},
      {"an overlong slash", R"("SMITH")", "\"SM\xc0\xafTH\"", false},
      {"a surrogate", R"("SMITH")", "\"SM\xed\xa0\x80TH\"", false},
      {"past U+10FFFF", R"("SMITH")", "\"SM\xf4\x90\x80\x80TH\"", false},
      {"DEL", R"("SMITH")", "\"SM\x7fTH\"", false},
      {"spaced", R"("node":2)", R"("node": 2)", false},
      {"seconds as a fraction", R"("seconds":1260)", R"("seconds":1260.0)", false},
      {"a level as a fraction", R"("security_level":100)", R"("security_level":1e2)", false},
      {"a level past int", R"("security_level":100)", R"("security_level":2147483648)", false},
      {"a level of twenty digits", R"("security_level":100)",
       R"("security_level":77777777777777777777)", false},
      {"a level with a leading 0", R"("security_level":100)", R"("security_level":0100)", false},
      {"node 0", R"("node":2)", R"("node":0)", false},
      {"node -0", R"("node":2)", R"("node":-0)", false},
      {"node 251", R"("node":2)", R"("node":251)", false},
      {"continues false", R"("reason":"ready")", R"("reason":"ready","continues":false)", false},
      {"an unknown reason", R"("reason":"ready")", R"("reason":"gone")", false},
      {"an end that cannot be", R"("until":"2026-12-25)", R"("until":"2026-02-30)", false},
      {"a logon", R"("event":"logoff")", R"("event":"logon")", false},
      {"torn", R"(,"reason":"ready"})", R"(,"reason":"re)", false},
      {"a blank after it", R"("ready"})", R"("ready"} )", false},
      {"two of them", R"("ready"})", R"("ready"}{})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = good;
    // An empty `from` stands for the line exactly as event_line wrote it.
    if (!c.from.empty()) {
      const std::size_t at = line.find(c.from);
      ASSERT_NE(at, std::string::npos);
      line.replace(at, c.from.size(), c.to);
    }
    const std::optional<FinishedSession> plain = read_plain_logoff(line);
    EXPECT_EQ(plain.has_value(), c.plain);
    // Declining is allowed, but a wrong answer is not: whatever the plain reader returns must
    // equal the JSON reader's session in every compared field.
    if (plain) {
      EXPECT_EQ(finished_session_of_json(line), plain);
    }
  }
}

TEST(JsonText, LocalTimesCarryTheirOffset) {
  struct Case {
    const char* name;
    const char* tz;
    std::int64_t at;
    const char* text;
  };
  // In a POSIX zone string a positive number lies west, so NST3:30 gives -03:30. Europe/Paris is a
  // named zone and needs the system's zone database. The year 484 has to be padded to 0484, as the
  // format wants four digits.
  const Case cases[] = {
      {"UTC", "UTC0", christmas_evening, "2026-12-25T20:14:03+00:00"},
      {"winter in Berlin", central_europe, christmas_evening, "2026-12-25T21:14:03+01:00"},
      {"summer in Berlin", central_europe, 1783001696, "2026-07-02T16:14:56+02:00"},
      {"Newfoundland", "NST3:30", christmas_evening, "2026-12-25T16:44:03-03:30"},
      {"the epoch", "UTC0", 0, "1970-01-01T00:00:00+00:00"},
      {"before the epoch", "UTC0", -1, "1969-12-31T23:59:59+00:00"},
      {"a year of three digits, in four", "UTC0", -46877270400, "0484-07-08T00:00:00+00:00"},
      // Paris's mean time, 9 minutes 21 seconds ahead: not an RFC 3339
      // offset, so the time is written in UTC.
      {"an offset of seconds", "Europe/Paris", -3786825600, "1850-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTimeZone zone(c.tz);
    EXPECT_EQ(rfc3339_local(c.at), c.text);
    // The text must also read back to the same second, whatever its offset: 16:44:03-03:30 is
    // 20:14:03 UTC again.
    EXPECT_EQ(parse_rfc3339(c.text), c.at);
  }
  // RFC 3339 allows the T and the Z in lower case.
  EXPECT_EQ(parse_rfc3339("2026-12-25t20:14:03z"), christmas_evening);
  // Each text breaks one rule: no offset, a blank for the T, an offset without its colon, a
  // trailing blank, second 60, month 13, a fraction of a second, and a sign where a digit of the
  // year belongs.
  for (const char* bad :
       {"2026-12-25T20:14:03", "2026-12-25 20:14:03Z", "2026-12-25T20:14:03+0100",
        "2026-12-25T20:14:03+01:00 ", "2026-12-25T20:14:60Z", "2026-13-01T00:00:00Z",
        "2026-12-25T20:14:03.5Z", "+026-12-25T20:14:03Z"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_rfc3339(bad));
  }
}

// The first second of a local day, where the clock went forward over
// midnight (the day begins at 01:00) and back over it (midnight comes twice)
// too.
TEST(JsonText, ALocalDayStartsAtItsFirstSecond) {
  struct Case {
    const char* name;
    const char* tz;
    std::int64_t at;
    std::int64_t start;
  };
  // For UTC, 20:14:03 is 72843 seconds into the day, and 1798229643 - 72843 = 1798156800. In
  // Havana both times are 12:00 UTC. In March the clock then shows 08:00, but only 7 hours (25200
  // seconds) have passed since the day began at 01:00. In November it shows 07:00, yet 8 hours
  // (28800 seconds) have passed since the first of the two midnights.
  const Case cases[] = {
      {"UTC", "UTC0", christmas_evening, 1798156800},
      {"Berlin", central_europe, christmas_evening, 1798153200},
      {"Newfoundland", "NST3:30", christmas_evening, 1798169400},
      {"at the very first second", "UTC0", 1798156800, 1798156800},
      {"Havana, midnight skipped", "America/Havana", 1772971200, 1772946000},
      {"Havana, midnight twice", "America/Havana", 1793534400, 1793505600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTimeZone zone(c.tz);
    EXPECT_EQ(local_day_start(c.at), c.start);
    EXPECT_EQ(local_day(c.start), local_day(c.at));
    // Together with the line above, this pins the start from both sides: that second belongs to
    // the day and the one before it does not. It also requires neighbouring days to have
    // neighbouring numbers.
    EXPECT_EQ(local_day(c.start - 1), local_day(c.at) - 1);
  }
}

// Caller texts are turned from code page 437 into UTF-8, while warnings are taken as UTF-8
// already. In the last case the broken lead byte 0xc3 gives one U+FFFD and the "(" after it
// survives, and the three bytes of the surrogate give one each.
TEST(JsonText, TheNodesDocumentIsJsonModes) {
  const std::vector<NodeSeen> nodes = {
      {1, NodeState::in_use, CallerRecord{"J\x81RGEN", "\x7f", "K\x94LN", 10, -3}},
      {2, NodeState::ready, std::nullopt},
      {3, NodeState::in_use, std::nullopt},
  };
  // Nodes 2 and 3 both have a null caller, one ready and one in use: a busy node whose caller is
  // unknown must still be listed as in use.
  EXPECT_EQ(nodes_document(nodes, {"sysop.cfg line 1: 'sem/\u2420' does not exist"}),
            "{\n"
            "  \"nodes\": [\n"
            "    {\n"
            "      \"node\": 1,\n"
            "      \"state\": \"in use\",\n"
            "      \"caller\": {\n"
            "        \"first_name\": \"JüRGEN\",\n"
            "        \"last_name\": \"\\u007f\",\n"
            "        \"location\": \"KöLN\",\n"
            "        \"security_level\": 10,\n"
            "        \"minutes_left\": -3\n"
            "      }\n"
            "    },\n"
            "    {\n"
            "      \"node\": 2,\n"
            "      \"state\": \"ready\",\n"
            "      \"caller\": null\n"
            "    },\n"
            "    {\n"
            "      \"node\": 3,\n"
            "      \"state\": \"in use\",\n"
            "      \"caller\": null\n"
            "    }\n"
            "  ],\n"
            "  \"warnings\": [\n"
            "    \"sysop.cfg line 1: 'sem/\u2420' does not exist\"\n"
            "  ]\n"
            "}\n");
  // Empty lists are written as [] on one line, and both keys stay, so a reader need not test for
  // them.
  EXPECT_EQ(nodes_document({}, {}), "{\n  \"nodes\": [],\n  \"warnings\": []\n}\n");
  // A byte that is not UTF-8 still gives UTF-8: U+FFFD in its place.
  EXPECT_EQ(nodes_document({}, {"a\xff\xc3(\xed\xa0\x80z\xc3\xa9"}),
            "{\n  \"nodes\": [],\n  \"warnings\": [\n    "
            "\"a\uFFFD\uFFFD(\uFFFD\uFFFD\uFFFDz\u00e9\"\n  ]\n}\n");
}

// The log and the events file as the version before this one wrote them
// (tests/fixtures/earlier-log): each logoff line reads back as a session,
// and is written again to the very same bytes; no other line is a session.
TEST(JsonText, LinesTheEarlierVersionWroteReadBackTheSame) {
  // The lines are written again with local offsets, so they can match byte for byte only in the
  // zone whose offsets the fixtures carry.
  ScopedTimeZone zone("America/St_Johns");
  for (const char* name : {"callers.log", "events.jsonl"}) {
    std::ifstream in(std::string(FIXTURES_DIR) + "/earlier-log/" + name);
    ASSERT_TRUE(in) << name;
    int sessions = 0;
    for (std::string line; std::getline(in, line);) {
      SCOPED_TRACE(line);
      const std::optional<FinishedSession> session = finished_session_of(line);
      // The expectation comes from the line's own text, so the check works in both directions: no
      // logoff may be missed and nothing else may be taken for one.
      EXPECT_EQ(session.has_value(), line.find(R"("event":"logoff")") != std::string::npos);
      if (!session) continue;
      ++sessions;
      EXPECT_EQ(event_line(logoff_event(*session)), line);
      EXPECT_EQ(finished_session_of_json(line), session);
    }
    // The loop would pass without checking anything on an empty file, so the number of sessions is
    // fixed as well.
    EXPECT_EQ(sessions, 5) << name;
  }
}

}  // namespace

namespace {

TEST(JsonText, TheStatusDocumentAndItsPublicForm) {
  ScopedTimeZone zone(central_europe);
  StatusView view;
  // The three nodes cover a known caller, an idle node, and a busy node without a session. Only
  // the last has a "word" key; the others leave it out, while "caller", "since" and "seen_start"
  // are written as null.
  view.nodes = {
      {1, NodeState::in_use, Session{1, john(), twenty_one_minutes_before, false}},
      {2, NodeState::ready, std::nullopt},
      {3, NodeState::in_use, std::nullopt, "new user \x90"},  // a board's own word, in CP437
  };
  view.calls_today = 3;
  view.recent = {FinishedSession{
      Session{2, {"<img src=x>", "\x1b", "K\x94LN", 10, 5}, twenty_one_minutes_before, true},
      christmas_evening, EndReason::off_hook}};
  // The outputs asked for, and how each has fared.
  view.outputs.events = OutputCounts{2, 1};
  view.outputs.status_file = OutputCounts{0, 4};
  view.outputs.messages_dropped = 7;
  // Stops after the location, without a closing brace, so it fits both forms: the full one goes on
  // with the level and minutes, the public one closes at once.
  const std::string caller = R"({"first_name":"JOHN","last_name":"SMITH","location":"PERTH, WA")";
  const std::string full =
      R"({"generated":"2026-12-25T21:14:03+01:00","running":true,"nodes":[)"
      R"({"node":1,"state":"in use","caller":)" +
      caller +
      R"(,"security_level":100,"minutes_left":45},"since":"2026-12-25T20:53:03+01:00",)"
      R"("seen_start":false},)"
      R"({"node":2,"state":"ready","caller":null,"since":null,"seen_start":null},)"
      R"({"node":3,"state":"in use","word":"new user É","caller":null,"since":null,)"
      R"("seen_start":null}],)"
      R"("calls_today":3,"recent":[{"time":"2026-12-25T21:14:03+01:00","event":"logoff",)"
      R"("node":2,"caller":{"first_name":"<img src=x>","last_name":"\u001b","location":"KöLN",)"
      R"("security_level":10,"minutes_left":5},"since":"2026-12-25T20:53:03+01:00",)"
      R"("until":"2026-12-25T21:14:03+01:00","seconds":1260,"seen_start":true,)"
      R"("reason":"off-hook"}],"outputs":{"events":{"dropped":2,"failed":1},)"
      R"("status_file":{"dropped":0,"failed":4},"messages_dropped":7}})"
      "\n";
  // The last argument chooses the form: false gives the full document, true the public one. The
  // view's `running` was not set above, so this also checks that it starts out true.
  EXPECT_EQ(status_document(view, christmas_evening, false), full);

  view.running = false;
  const std::string open_web = status_document(view, christmas_evening, true);
  EXPECT_NE(open_web.find(R"("running":false)"), std::string::npos);
  // The brace right after the location shows that nothing follows it in the caller object. Names
  // and location stay in the public form; level and minutes go, for nodes and recent calls alike.
  EXPECT_NE(open_web.find(caller + "},"), std::string::npos) << open_web;
  EXPECT_NE(open_web.find(R"("location":"KöLN"},)"), std::string::npos) << open_web;
  EXPECT_EQ(open_web.find("security_level"), std::string::npos) << open_web;
  EXPECT_EQ(open_web.find("minutes_left"), std::string::npos) << open_web;
}

}  // namespace

// A fleet's lines (--remote) say their board, after the event's word; a
// board's own lines are as they always were. Read back, the board comes too.
TEST(JsonText, AFleetsLinesSayTheirBoard) {
  ScopedTimeZone zone(central_europe);
  Event e = logoff_event(john());
  const std::string own = event_line(e);
  EXPECT_EQ(own.find("board"), std::string::npos) << own;
  // The session read back carries the board, so the expected session needs it too, or the
  // comparison of the whole session below would fail. The control character checks that a board's
  // name is escaped and restored like other text.
  e.board = e.session->board = "kelvaret \x01";
  const std::string line = event_line(e);
  // Only the head of the line is compared, up to the node key, which fixes the board's place
  // between the event and the node.
  EXPECT_EQ(line.substr(0, line.find(",\"node\"")),
            R"({"time":"2026-12-25T21:14:03+01:00","event":"logoff","board":"kelvaret \u0001")");
  const std::optional<FinishedSession> back = finished_session_of(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->session.board, "kelvaret \x01");
  EXPECT_EQ(*back, (FinishedSession{*e.session, e.until, e.reason}));

  // A node's document, as a board publishes it, read back onto its board.
  StatusNode on{2, NodeState::in_use,
                Session{2, {"J\x81RGEN", "", std::nullopt, 10, 5}, christmas_evening, false}};
  // The node is written before it has a board; the name comes from the second argument when it is
  // read. The expected value therefore gets "alpha" only afterwards, on the node and on its
  // session.
  const std::optional<StatusNode> node = status_node_of(node_document(on, false), "alpha");
  ASSERT_TRUE(node);
  on.board = on.session->board = "alpha";
  EXPECT_EQ(*node, on);
  on.session.reset();
  on.state = NodeState::ready;
  EXPECT_EQ(status_node_of(node_document(on, false), "alpha"), on);
  // In turn: a node below 1, an unknown state word, a caller object with keys missing, and an
  // array where an object is needed.
  for (const char* bad : {R"({"node":0,"state":"ready"})", R"({"node":1,"state":"dancing"})",
                          R"({"node":1,"state":"in use","caller":{"first_name":"A"}})", "[]"})
    EXPECT_FALSE(status_node_of(bad, "alpha")) << bad;
}
