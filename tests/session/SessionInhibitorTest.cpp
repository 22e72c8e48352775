// The log-out inhibitor over D-Bus: a private message bus per test (GLib's test bus, which starts
// dbus-daemon), on which a stand-in session manager owns the manager's name and answers Inhibit
// and Uninhibit with cookies of its own, as the desktop's session manager does.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/session/SessionInhibitor.h"
#include "tests/support/HangGuard.h"

namespace {

constexpr const char* kReason = "Changed files need to be saved.";

// GDBus checks incoming calls against this description, so OnCall can unpack arguments without
// testing their types. The in arguments of Inhibit must match the "(&su&su)" format there.
const char kManagerXml[] =
    "<node>"
    " <interface name='org.gnome.SessionManager'>"
    "  <method name='Inhibit'>"
    "   <arg type='s' name='app_id' direction='in'/>"
    "   <arg type='u' name='toplevel_xid' direction='in'/>"
    "   <arg type='s' name='reason' direction='in'/>"
    "   <arg type='u' name='flags' direction='in'/>"
    "   <arg type='u' name='inhibit_cookie' direction='out'/>"
    "  </method>"
    "  <method name='Uninhibit'>"
    "   <arg type='u' name='inhibit_cookie' direction='in'/>"
    "  </method>"
    " </interface>"
    "</node>";

// The session manager: who holds the log-out, and every call it got.
class FakeSessionManager {
 public:
  // The object is registered before the name is requested, so a caller that finds the name also
  // finds the object. Any failure leaves owned false, which the tests assert first.
  explicit FakeSessionManager(const std::string& address) {
    connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!connection) return;
    info = g_dbus_node_info_new_for_xml(kManagerXml, nullptr);
    static const GDBusInterfaceVTable vtable{&FakeSessionManager::OnCall, nullptr, nullptr, {}};
    // Passing this as user data lets the static OnCall find its object. Calls arrive through the
    // main context, so nothing is answered until a test runs it.
    registration = g_dbus_connection_register_object(connection, "/org/gnome/SessionManager",
                                                     info->interfaces[0], &vtable, this, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.gnome.SessionManager", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr);
    if (reply) {
      guint32 result = 0;
      g_variant_get(reply, "(u)", &result);
      owned = result == 1;
      g_variant_unref(reply);
    }
  }
  // Each guard covers a constructor that stopped early. The object is unregistered while the
  // connection still exists, and closing the connection gives the name back to the bus.
  ~FakeSessionManager() {
    if (connection && registration) g_dbus_connection_unregister_object(connection, registration);
    if (info) g_dbus_node_info_unref(info);
    if (connection) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
  }

  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeSessionManager*>(data);
    // The interface has only two methods, so whatever is not Inhibit is Uninhibit.
    if (g_strcmp0(method, "Inhibit") == 0) {
      const gchar* app = nullptr;
      const gchar* reason = nullptr;
      guint32 xid = 0, flags = 0;
      // The & forms borrow the strings from the parameters instead of copying them, so they are
      // not freed here and are copied into the call log below.
      g_variant_get(parameters, "(&su&su)", &app, &xid, &reason, &flags);
      const guint32 cookie = self->nextCookie++;
      self->held.insert(cookie);
      self->calls.push_back("Inhibit " + std::string(app) + " " + std::to_string(xid) + " '" + reason + "' " +
                            std::to_string(flags));
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
    } else {
      guint32 cookie = 0;
      g_variant_get(parameters, "(u)", &cookie);
      self->calls.push_back("Uninhibit " + std::to_string(cookie));
      self->held.erase(cookie);
      // Uninhibit has no out arguments, but the caller still needs a reply; null sends an empty
      // one.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  GDBusConnection* connection = nullptr;
  GDBusNodeInfo* info = nullptr;
  guint registration = 0;
  bool owned = false;
  // The first hold gets 41 and the next 42, so a test can tell which hold was given back.
  guint32 nextCookie = 41;
  // Cookies handed out and not yet returned; empty means nothing holds the log-out.
  std::set<guint32> held;
  std::vector<std::string> calls;
};

class SessionInhibitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* daemon = g_find_program_in_path("dbus-daemon");
    // Skipping leaves bus null, and TearDown still runs after a skip, which is why it checks for
    // null.
    if (!daemon) GTEST_SKIP() << "no dbus-daemon on this machine (scripts/deps installs it)";
    g_free(daemon);
    bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    const gchar* a = g_test_dbus_get_bus_address(bus);
    ASSERT_NE(a, nullptr);
    address = a;
  }
  void TearDown() override {
    if (!bus) return;
    g_test_dbus_stop(bus);
    g_object_unref(bus);
  }
  // Runs the main context until the condition holds. The bound only keeps a broken test from
  // hanging; every answer comes from the bus at once.
  bool RunUntil(const std::function<bool()>& done) {
    bool expired = false;
    // The timer also wakes the blocking iteration below, which could otherwise wait for ever when
    // no event comes.
    const guint guard = g_timeout_add(
        kvtest::kHangGuardMs,
        [](gpointer flag) {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    // An expired timer has already removed itself. One still running must go, because it points at
    // the local flag.
    if (!expired) g_source_remove(guard);
    // Asked once more, so a condition that became true just as the time ran out still counts.
    return done();
  }

  GTestDBus* bus = nullptr;
  std::string address;
};

TEST_F(SessionInhibitorTest, HoldsTheLogOutWithTheReasonUntilReleased) {
  FakeSessionManager manager(address);
  ASSERT_TRUE(manager.owned);
  CSessionInhibitor inhibitor(address);
  inhibitor.Hold(kReason);
  // Hold only sends the request; the inhibitor holds nothing until the reply has been read in the
  // main context.
  ASSERT_TRUE(RunUntil([&] { return inhibitor.Held(); }));
  EXPECT_EQ(manager.calls, (std::vector<std::string>{"Inhibit korvan 0 'Changed files need to be saved.' 1"}))
      << "flag 1: log-out";
  inhibitor.Hold(kReason);  // held already: nothing more
  inhibitor.Release();
  // The inhibitor lets go at once, before the manager has heard of it, hence the wait that
  // follows.
  EXPECT_FALSE(inhibitor.Held());
  ASSERT_TRUE(RunUntil([&] { return manager.held.empty(); }));
  EXPECT_EQ(manager.calls.back(), "Uninhibit 41");
  // One Inhibit and one Uninhibit: the second Hold sent nothing.
  EXPECT_EQ(manager.calls.size(), 2u);

  // Held again, then the inhibitor ends with the program: the hold goes with it.
  {
    CSessionInhibitor again(address);
    again.Hold(kReason);
    ASSERT_TRUE(RunUntil([&] { return again.Held(); }));
    EXPECT_EQ(manager.held.size(), 1u);
  }
  // The manager forgets a cookie only on Uninhibit, so the destructor must have sent that call.
  EXPECT_TRUE(RunUntil([&] { return manager.held.empty(); }));
}

TEST_F(SessionInhibitorTest, AReleaseBeforeTheAnswerGivesTheHoldBackWhenItComes) {
  FakeSessionManager manager(address);
  ASSERT_TRUE(manager.owned);
  CSessionInhibitor inhibitor(address);
  inhibitor.Hold(kReason);
  // The main context has not run since Hold, so no cookie is known yet and the Uninhibit has to
  // wait for the reply.
  inhibitor.Release();
  // Both parts are needed: the end of the pending call alone does not show that the Uninhibit has
  // reached the manager.
  ASSERT_TRUE(RunUntil([&] { return !inhibitor.Pending() && manager.calls.size() == 2; }));
  EXPECT_FALSE(inhibitor.Held());
  EXPECT_TRUE(manager.held.empty());
  EXPECT_EQ(manager.calls.back(), "Uninhibit 41");
}

TEST_F(SessionInhibitorTest, WithoutASessionManagerNothingIsHeld) {
  CSessionInhibitor inhibitor(address);  // the bus answers, no session manager is on it
  inhibitor.Hold(kReason);
  // The bus replies with an error for a name without an owner, and that ends the pending state.
  ASSERT_TRUE(RunUntil([&] { return !inhibitor.Pending(); }));
  EXPECT_FALSE(inhibitor.Held());
  inhibitor.Release();

  CSessionInhibitor noBus("unix:path=/nonexistent/korvan-test/bus");
  noBus.Hold(kReason);
  // Checked without running the main context: a bus that cannot be reached must fail inside Hold
  // and leave no call pending.
  EXPECT_FALSE(noBus.Pending());
  EXPECT_FALSE(noBus.Held());
  noBus.Release();
}

}  // namespace
