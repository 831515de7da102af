/*
 * Feeds sequences of passes and stops to a SessionTracker and checks the events it returns, in
 * order. A pass lists what was seen on each node; the tracker compares it with what it remembers
 * and answers with start, state, logon and logoff events, and a stop closes the sessions still
 * open. The table cases turn each event into a line of text through describe, so a whole run can
 * be compared as a list of strings. The last test checks that a copied tracker carries on
 * independently of the one it came from.
 */
#include "sessions/session_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "sessions/event_words.h"

namespace {

// The security level is 100 for every caller. Cases vary the names to get a new session, and the
// minutes and location to show that these alone do not start one.
CallerRecord caller(const char* first, const char* last, int minutes = 45,
                    const char* location = "PERTH, WA") {
  return CallerRecord{first, last, location, 100, minutes};
}

NodeSeen ready(int node) { return {node, NodeState::ready, std::nullopt}; }
NodeSeen off_hook(int node) { return {node, NodeState::off_hook, std::nullopt}; }
// In use, with the door file read, or not (no caller).
NodeSeen in_use(int node, std::optional<CallerRecord> who = std::nullopt) {
  return {node, NodeState::in_use, std::move(who)};
}

// An event as one line, every field its kind has.
std::string describe(const Event& e) {
  // Each line opens with the event's word and time; the switch then adds what belongs to that
  // kind. A stop has nothing to add, so its line ends there, as in "stop @103".
  std::string text = std::string(event_word(e.kind)) + " @" + std::to_string(e.time);
  switch (e.kind) {
    case EventKind::start:
      return text + " nodes=" + std::to_string(e.nodes);
    case EventKind::state:
      return text + " " + std::to_string(e.node) + " " + state_word(e.previous) + " -> " +
             state_word(e.state);
    case EventKind::logon:
    case EventKind::logoff: {
      // The session is optional in the event, so it is checked before it is dereferenced. A logon
      // or logoff that lacks one then shows up as a line that matches no expected text.
      if (!e.session) return text + " without a session";
      const Session& s = *e.session;
      // Minutes and location may be absent from a record; -1 and ? stand in for them, so an absent
      // value cannot be mistaken for a real 0 or an empty location.
      text += " " + std::to_string(e.node) + " " + s.caller.first_name + " " + s.caller.last_name +
              "/" + std::to_string(s.caller.minutes_left.value_or(-1)) + "/" +
              s.caller.location.value_or("?") + " since=" + std::to_string(s.since);
      // Added only when the session's node disagrees with the event's. No expected line contains
      // it, so such a disagreement fails the case.
      if (s.node != e.node) text += " session of node " + std::to_string(s.node);
      if (e.kind == EventKind::logoff)
        text += " until=" + std::to_string(e.until) + " " + reason_word(e.reason);
      // "already on" marks a caller whose start was not witnessed, so since is then the time the
      // caller was first read, not when the call began.
      return text + (s.seen_start ? " seen" : " already on");
    }
    case EventKind::stop:
      break;
  }
  return text;
}

// One look at the nodes at time at, in seconds as the cases use it; the tracker is given the time
// and the tests never wait.
struct Pass {
  std::int64_t at;
  std::vector<NodeSeen> nodes;
};
struct Stop {
  std::int64_t at;
};
using Step = std::variant<Pass, Stop>;

// The steps run in order on one tracker. Since events holds the output of all of them joined
// together, a step that should be silent is checked by having no line of its own.
struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> events;  // of all the steps, in order
};

TEST(SessionTracker, PassSequencesGiveTheirEvents) {
  // Rules to keep in mind when adding a case: a session is identified by first and last name and
  // keeps the record it was opened with, so 45 minutes stays 45 at logoff even after passes with
  // 44 and 90. It opens at the pass where the door file is first read: in use at 102 but readable
  // at 106 gives since=106. An unreadable file neither opens nor closes a session. A handover has
  // no state event, because the node stays in use throughout.
  const Case cases[] = {
      {"callers on at the first pass log on as already on, with no state events",
       {Pass{100, {in_use(1, caller("JOHN", "SMITH")), ready(2), off_hook(3), in_use(4)}},
        Pass{102, {in_use(1, caller("JOHN", "SMITH")), ready(2), off_hook(3), in_use(4)}}},
       {"start @100 nodes=4", "logon @100 1 JOHN SMITH/45/PERTH, WA since=100 already on"}},
      {"ready to in use, then ready again, then in use to off-hook",
       {Pass{100, {ready(1)}}, Pass{102, {in_use(1, caller("JOHN", "SMITH"))}},
        Pass{104, {ready(1)}}, Pass{106, {in_use(1, caller("MARY", "JONES"))}},
        Pass{108, {off_hook(1)}}, Pass{110, {off_hook(1)}}},
       {"start @100 nodes=1", "state @102 1 ready -> in use",
        "logon @102 1 JOHN SMITH/45/PERTH, WA since=102 seen",
        "logoff @104 1 JOHN SMITH/45/PERTH, WA since=102 until=104 ready seen",
        "state @104 1 in use -> ready", "state @106 1 ready -> in use",
        "logon @106 1 MARY JONES/45/PERTH, WA since=106 seen",
        "logoff @108 1 MARY JONES/45/PERTH, WA since=106 until=108 off-hook seen",
        "state @108 1 in use -> off-hook"}},
      {"a handover on a first or a last name: the logoff, then the next caller's logon",
       {Pass{100, {in_use(1, caller("JOHN", "SMITH"))}},
        Pass{102, {in_use(1, caller("MARY", "SMITH"))}},
        Pass{104, {in_use(1, caller("MARY", "JONES"))}}},
       {"start @100 nodes=1", "logon @100 1 JOHN SMITH/45/PERTH, WA since=100 already on",
        "logoff @102 1 JOHN SMITH/45/PERTH, WA since=100 until=102 next caller already on",
        "logon @102 1 MARY SMITH/45/PERTH, WA since=102 seen",
        "logoff @104 1 MARY SMITH/45/PERTH, WA since=102 until=104 next caller seen",
        "logon @104 1 MARY JONES/45/PERTH, WA since=104 seen"}},
      {"an unreadable door file: the state at once, the session once it can be read",
       {Pass{100, {ready(1)}}, Pass{102, {in_use(1)}}, Pass{104, {in_use(1)}},
        Pass{106, {in_use(1, caller("JOHN", "SMITH"))}}},
       {"start @100 nodes=1", "state @102 1 ready -> in use",
        "logon @106 1 JOHN SMITH/45/PERTH, WA since=106 seen"}},
      {"unreadable at the first pass: the caller was already on",
       {Pass{100, {in_use(1)}}, Pass{102, {in_use(1, caller("JOHN", "SMITH"))}}},
       {"start @100 nodes=1", "logon @102 1 JOHN SMITH/45/PERTH, WA since=102 already on"}},
      {"unreadable, then ready, then readable: a caller seen from the start",
       {Pass{100, {in_use(1)}}, Pass{102, {ready(1)}},
        Pass{104, {in_use(1, caller("JOHN", "SMITH"))}}},
       {"start @100 nodes=1", "state @102 1 in use -> ready", "state @104 1 ready -> in use",
        "logon @104 1 JOHN SMITH/45/PERTH, WA since=104 seen"}},
      {"an open session outlasts a pass whose door file cannot be read",
       {Pass{100, {in_use(1, caller("JOHN", "SMITH"))}}, Pass{102, {in_use(1)}},
        Pass{104, {in_use(1, caller("JOHN", "SMITH"))}}, Pass{106, {in_use(1)}},
        Pass{108, {in_use(1, caller("MARY", "JONES"))}}},
       {"start @100 nodes=1", "logon @100 1 JOHN SMITH/45/PERTH, WA since=100 already on",
        "logoff @108 1 JOHN SMITH/45/PERTH, WA since=100 until=108 next caller already on",
        "logon @108 1 MARY JONES/45/PERTH, WA since=108 seen"}},
      {"the same name with other minutes and location is the same session, as first seen",
       {Pass{100, {ready(1)}}, Pass{102, {in_use(1, caller("JOHN", "SMITH", 45))}},
        Pass{104, {in_use(1, caller("JOHN", "SMITH", 44, "LONDON"))}},
        Pass{106, {in_use(1, caller("JOHN", "SMITH", 90))}}, Pass{108, {ready(1)}}},
       {"start @100 nodes=1", "state @102 1 ready -> in use",
        "logon @102 1 JOHN SMITH/45/PERTH, WA since=102 seen",
        "logoff @108 1 JOHN SMITH/45/PERTH, WA since=102 until=108 ready seen",
        "state @108 1 in use -> ready"}},
      {"within a pass, node by node: logoff, then state, then logon",
       {Pass{100, {in_use(1, caller("JOHN", "SMITH")), ready(2), in_use(3, caller("ANN", "LEE"))}},
        Pass{102,
             {in_use(1, caller("MARY", "JONES")), in_use(2, caller("BOB", "KING")), off_hook(3)}}},
       {"start @100 nodes=3", "logon @100 1 JOHN SMITH/45/PERTH, WA since=100 already on",
        "logon @100 3 ANN LEE/45/PERTH, WA since=100 already on",
        "logoff @102 1 JOHN SMITH/45/PERTH, WA since=100 until=102 next caller already on",
        "logon @102 1 MARY JONES/45/PERTH, WA since=102 seen", "state @102 2 ready -> in use",
        "logon @102 2 BOB KING/45/PERTH, WA since=102 seen",
        "logoff @102 3 ANN LEE/45/PERTH, WA since=100 until=102 off-hook already on",
        "state @102 3 in use -> off-hook"}},
      {"stop: each open session's logoff, then stop; nothing after it",
       {Pass{100, {in_use(1, caller("JOHN", "SMITH")), ready(2), in_use(3)}},
        Pass{102,
             {in_use(1, caller("JOHN", "SMITH")), in_use(2, caller("BOB", "KING")), in_use(3)}},
        Stop{103}, Pass{104, {ready(1), ready(2), ready(3)}}, Stop{105}},
       {"start @100 nodes=3", "logon @100 1 JOHN SMITH/45/PERTH, WA since=100 already on",
        "state @102 2 ready -> in use", "logon @102 2 BOB KING/45/PERTH, WA since=102 seen",
        "logoff @103 1 JOHN SMITH/45/PERTH, WA since=100 until=103 stop already on",
        "logoff @103 2 BOB KING/45/PERTH, WA since=102 until=103 stop seen", "stop @103"}},
      {"a stop before any pass tells nothing", {Stop{100}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tracker for each case, because the first pass is special: it gives the start event and
    // decides who counts as already on.
    SessionTracker tracker;
    std::vector<std::string> events;
    for (const Step& step : c.steps) {
      // A Step holds either a Pass or a Stop, so whatever is not a Pass goes to stop. Both calls
      // return only the events of that step.
      const std::vector<Event> got =
          std::holds_alternative<Pass>(step)
              ? tracker.pass(std::get<Pass>(step).nodes, std::get<Pass>(step).at)
              : tracker.stop(std::get<Stop>(step).at);
      for (const Event& e : got) events.push_back(describe(e));
    }
    // Comparing the whole lists makes a missing, extra or misplaced event fail, not just a wrong
    // one.
    EXPECT_EQ(events, c.events);
  }
}

// The tracker is a value: a copy goes on from where the one it copies stood.
TEST(SessionTracker, IsAValue) {
  SessionTracker tracker;
  tracker.pass({in_use(1, caller("JOHN", "SMITH"))}, 100);
  SessionTracker copy = tracker;
  EXPECT_EQ(copy, tracker);
  // An ASSERT, since the next check indexes element 0 and must not run on an empty list.
  ASSERT_EQ(copy.open_sessions().size(), 1u);
  EXPECT_EQ(copy.open_sessions()[0], (Session{1, caller("JOHN", "SMITH"), 100, false}));
  // Two events: the logoff of JOHN SMITH and the change from in use to ready. No start comes, as
  // the copy remembers that the first pass is behind it.
  EXPECT_EQ(copy.pass({ready(1)}, 102).size(), 2u);
  EXPECT_TRUE(copy.open_sessions().empty());
  // The session closed in the copy must still be open in the original, which a shared state would
  // not allow.
  EXPECT_EQ(tracker.open_sessions().size(), 1u);
}

}  // namespace
