// The fleet of the remote view: the broker's status and node topics in, the
// events they make out, sessions opening only while a board's monitor is
// known to be online.

#include "sessions/fleet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sessions/event_words.h"
#include "sessions/json_text.h"

namespace {

// Sessions start at t0 - 600 by default and messages arrive from t0 on, so a start taken from the
// document can be told from one taken from the arrival time.
constexpr std::int64_t t0 = 1798229643;

// A message from the broker: topic, payload, whether it was retained.
struct Message {
  std::string topic;
  std::string payload;
  bool retained = false;
};

// The payload is the bare word, not JSON as in node().
Message status(const std::string& board, const char* word, bool retained = false) {
  return {"nodewatch/" + board + "/status", word, retained};
}

// Node's topic as --mqtt publishes it, with first on line since since (or
// no caller).
Message node(const std::string& board, int n, NodeState state, const std::string& first = "",
             std::int64_t since = t0 - 600, bool retained = false) {
  // Without a first name the session stays out of the document: an in-use node then carries no
  // caller, as when its door file was not read.
  StatusNode shown{n, state, std::nullopt};
  if (!first.empty())
    shown.session = Session{n, CallerRecord{first, "LEE", "PERTH", 20, 45}, since, true};
  // The payload comes from the program's own node_document, so these tests also hold the writer
  // and Fleet's reader to the same format.
  return {"nodewatch/" + board + "/node/" + std::to_string(n), node_document(shown, false),
          retained};
}

// "logon alpha 1 ANN", "state alpha 1 ready", "logoff beta 2 BOB stop", "stop".
std::string summary(const Event& e) {
  // An empty board or node 0 is left out, so the closing event is plain "stop". Times are not in
  // the text either: comparing summaries does not notice a wrong time or session start.
  std::string text = event_word(e.kind);
  if (!e.board.empty()) text += " " + e.board;
  if (e.node) text += " " + std::to_string(e.node);
  if (e.kind == EventKind::state) text += std::string(" ") + state_word(e.state);
  if (e.session) text += " " + e.session->caller.first_name;
  if (e.kind == EventKind::logoff) text += std::string(" ") + reason_word(e.reason);
  return text;
}

// Each case's events are joined into one list, which fixes their order but not which message gave
// them.
TEST(Fleet, MessagesGiveTheEventsOfEachBoardsNodes) {
  struct Case {
    const char* name;
    std::vector<Message> messages;  // one a second from t0
    std::vector<std::string> events;
  };
  // In the last-will case ANN logs on at once, as alpha is online; BOB's node comes before beta's
  // status, so his logon waits for "online". Alpha's "offline" ends ANN with the reason stop, and
  // the next "online" alone gives nothing, since her earlier document no longer counts; CY then
  // logs on with no logoff before it. After a cleared status, ANN's repeated document gives no
  // logon, as the board is no longer known to be online. In the final case, one document says node
  // 2 on node 1's topic, and one payload is a byte over the limit.
  const Case cases[] = {
      {"a caller on an online board, then the node ready",
       {status("alpha", "online"), node("alpha", 1, NodeState::in_use, "ANN"),
        node("alpha", 1, NodeState::ready)},
       {"logon alpha 1 ANN", "logoff alpha 1 ANN ready", "state alpha 1 ready"}},
      {"the first word of a node is no state change",
       {status("alpha", "online"), node("alpha", 1, NodeState::ready),
        node("alpha", 1, NodeState::off_hook)},
       {"state alpha 1 off-hook"}},
      {"another caller on the node: a handover",
       {status("alpha", "online"), node("alpha", 2, NodeState::in_use, "ANN"),
        node("alpha", 2, NodeState::in_use, "BOB")},
       {"logon alpha 2 ANN", "logoff alpha 2 ANN next caller", "logon alpha 2 BOB"}},
      {"the same caller said again is the same session",
       {status("alpha", "online"), node("alpha", 1, NodeState::in_use, "ANN"),
        node("alpha", 1, NodeState::in_use, "ANN")},
       {"logon alpha 1 ANN"}},
      {"in use with no caller (a door file not read) keeps the caller on",
       {status("alpha", "online"), node("alpha", 1, NodeState::in_use, "ANN"),
        node("alpha", 1, NodeState::in_use)},
       {"logon alpha 1 ANN"}},
      {"nodes heard before the board's status open their sessions once it says online",
       {node("alpha", 1, NodeState::in_use, "ANN", t0 - 600, true),
        status("alpha", "online", true)},
       {"logon alpha 1 ANN"}},
      {"an offline board's last callers are not taken as on",
       {status("alpha", "offline", true),
        node("alpha", 1, NodeState::in_use, "ANN", t0 - 600, true)},
       {}},
      {"the last will ends the board's sessions; back online, only what it says anew counts",
       {status("alpha", "online"), node("alpha", 1, NodeState::in_use, "ANN"),
        node("beta", 1, NodeState::in_use, "BOB"), status("beta", "online"),
        status("alpha", "offline"), status("alpha", "online"),
        node("alpha", 1, NodeState::in_use, "CY")},
       {"logon alpha 1 ANN", "logon beta 1 BOB", "logoff alpha 1 ANN stop", "logon alpha 1 CY"}},
      {"an offline board's retained callers are not taken as on once it is back",
       {status("alpha", "offline", true),
        node("alpha", 1, NodeState::in_use, "ANN", t0 - 600, true),
        node("alpha", 2, NodeState::in_use, "BOB", t0 - 600, true), status("alpha", "online"),
        node("alpha", 1, NodeState::ready), node("alpha", 2, NodeState::in_use, "CY")},
       {"logon alpha 2 CY"}},
      {"a cleared topic takes the node away",
       {status("alpha", "online"),
        node("alpha", 3, NodeState::in_use, "ANN"),
        {"nodewatch/alpha/node/3", "", true}},
       {"logon alpha 3 ANN", "logoff alpha 3 ANN stop"}},
      {"a cleared status takes the board away, and its nodes",
       {status("alpha", "online"),
        node("alpha", 1, NodeState::in_use, "ANN"),
        node("alpha", 2, NodeState::ready),
        {"nodewatch/alpha/status", "", true},
        {"nodewatch/alpha/node/2", "", true},
        node("alpha", 1, NodeState::in_use, "ANN")},
       {"logon alpha 1 ANN", "logoff alpha 1 ANN stop"}},
      {"what is not a node's or a board's state changes nothing",
       {status("alpha", "online"),
        {"nodewatch/alpha/node/1", "{\"node\":2,\"state\":\"ready\"}"},
        {"nodewatch/alpha/node/1", "not json"},
        {"nodewatch/alpha/node/x", "{}"},
        {"nodewatch/alpha/status", "maybe"},
        {"nodewatch/alpha/node/1", std::string(Fleet::longest_message + 1, ' ')}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fleet fleet;
    std::vector<std::string> seen;
    std::int64_t now = t0;
    for (const Message& m : c.messages) {
      std::string problem;
      // problem is not looked at here, so the last case shows only that bad messages give no
      // events; the next test checks the wording.
      for (const Event& e : fleet.take(m.topic, m.payload, m.retained, now++, problem))
        seen.push_back(summary(e));
    }
    EXPECT_EQ(seen, c.events);
  }
}

TEST(Fleet, KeepsEachBoardByNameWithWhatItsSessionsSay) {
  Fleet fleet;
  std::string problem;
  // Beta is heard first and retained, alpha second and live, so that the order by name and the
  // retained flag both show below.
  fleet.take("nodewatch/beta/status", "online", true, t0, problem);
  fleet.take("nodewatch/alpha/status", "online", false, t0 + 1, problem);
  const Message ann = node("alpha", 2, NodeState::in_use, "ANN", t0 - 600);
  const std::vector<Event> logon = fleet.take(ann.topic, ann.payload, false, t0 + 2, problem);
  EXPECT_EQ(problem, "");
  ASSERT_EQ(logon.size(), 1u);
  // The session is the board's own: since when its monitor saw the caller.
  EXPECT_EQ(logon[0].session->since, t0 - 600);
  EXPECT_EQ(logon[0].session->board, "alpha");
  ASSERT_EQ(fleet.boards().size(), 2u);
  EXPECT_EQ(fleet.boards()[0].name, "alpha");
  // A board's since holds when its status arrived and whether it was retained: alpha's came live
  // at t0 + 1, beta's was retained at t0, so beta may have been online for longer.
  EXPECT_EQ(fleet.boards()[0].since, (FleetSince{t0 + 1, false}));
  EXPECT_EQ(fleet.boards()[1].since, (FleetSince{t0, true}));
  EXPECT_EQ(fleet.in_use(), 1);
  // Beta is online but has sent no node, so only alpha's node 2 counts.
  EXPECT_EQ(fleet.nodes(), 1);
  const std::vector<StatusNode> nodes = fleet.status_nodes();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].board, "alpha");
  // The board's own word for a node with no caller comes through, in the
  // PC's characters as the board's list keeps it.
  fleet.take("nodewatch/alpha/node/3", R"({"node":3,"state":"ready","word":"caf\u00e9"})", false,
             t0 + 2, problem);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(fleet.status_nodes().back().word, "caf\x82");

  fleet.take("nodewatch/alpha/node/1", "[]", false, t0 + 3, problem);
  EXPECT_EQ(problem,
            "the broker sent nodewatch/alpha/node/1 something that is not its node's state");
  // A topic in a problem never acts on the terminal it is told on.
  problem.clear();
  fleet.take("nodewatch/\x1b]0;x\x07/node/1", "[]", false, t0 + 3, problem);
  // Escape (0x1b) and bell (0x07) come out as ← and •, the symbols code page 437 has at those
  // values, here in UTF-8; the printable ]0;x between them stays.
  EXPECT_EQ(problem,
            "the broker sent nodewatch/\xe2\x86\x90]0;x\xe2\x80\xa2/node/1 something that "
            "is not its node's state");
  EXPECT_EQ(fleet.boards().size(), 2u) << "nothing kept of a message that cannot be read";
  // A prefix of the sysop's own keeps its name whole.
  problem.clear();
  fleet.take("acme/bbs/status", "online", false, t0 + 4, problem);
  EXPECT_EQ(problem, "");
  // The name is alpha for nodewatch/alpha but acme/bbs in full here, and it sorts before alpha, so
  // it is now first.
  EXPECT_EQ(fleet.boards()[0].name, "acme/bbs");

  std::vector<std::string> stop;
  for (const Event& e : fleet.stop(t0 + 5)) stop.push_back(summary(e));
  // Only ANN is on: node 3 is ready and the other boards have no caller, so one logoff comes
  // before the stop itself.
  EXPECT_EQ(stop, (std::vector<std::string>{"logoff alpha 2 ANN stop", "stop"}));
  // Stopping again repeats neither the logoff nor the stop.
  EXPECT_TRUE(fleet.stop(t0 + 6).empty());
}

}  // namespace
