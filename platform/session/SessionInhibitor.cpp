// The session manager's log-out inhibitor over GDBus.

#include "platform/session/SessionInhibitor.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

constexpr const char* kManagerName = "org.gnome.SessionManager";
constexpr const char* kManagerPath = "/org/gnome/SessionManager";
constexpr const char* kManagerInterface = "org.gnome.SessionManager";
constexpr guint kInhibitLogOut = 1;
// Also bounds the Asking phase: an unanswered Inhibit fails after this time and OnInhibitReply
// returns the phase to Idle.
constexpr int kCallTimeoutMs = 5000;

}  // namespace

// Shared between the inhibitor and an Inhibit call in progress, so a late reply still finds valid
// state after the inhibitor is destroyed. Hold moves Idle to Asking, OnInhibitReply moves Asking
// to Held or back to Idle, and giving up a hold moves Held to Idle.
struct CSessionInhibitor::SState {
  enum class EPhase { Idle, Asking, Held };

  std::string address;
  std::string appId;
  GDBusConnection* connection = nullptr;
  EPhase phase = EPhase::Idle;
  bool releaseWanted = false;  // Release came while Inhibit was on its way
  // Meaningful only while phase is Held; the phase, not a zero cookie, tells whether there is a
  // hold.
  guint32 cookie = 0;

  ~SState() {
    if (connection) g_object_unref(connection);
  }

  // The connection, made when first needed and again after the bus closed it; null without a bus.
  GDBusConnection* Connection() {
    if (connection && g_dbus_connection_is_closed(connection)) {
      g_object_unref(connection);
      connection = nullptr;
    }
    if (!connection && !address.empty()) {
      GError* error = nullptr;
      // Connects synchronously, so the calling thread waits for it. A failure leaves connection
      // null, and the next Hold tries again.
      connection = g_dbus_connection_new_for_address_sync(
          address.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
      if (error) g_error_free(error);
    }
    return connection;
  }

  // Uninhibit needs no answer: the hold ends with it, or with the connection at the latest.
  void Uninhibit(guint32 which) {
    // Does not go through Connection(): a hold ends with the connection it was made on, so a new
    // one would have nothing to give back.
    if (!connection || g_dbus_connection_is_closed(connection)) return;
    g_dbus_connection_call(connection, kManagerName, kManagerPath, kManagerInterface, "Uninhibit",
                           g_variant_new("(u)", which), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                           kCallTimeoutMs, nullptr, nullptr, nullptr);
  }
};

namespace {

void OnInhibitReply(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes over the heap-allocated shared_ptr that Hold passed, so it is freed on every return and
  // the state lives until this function ends.
  std::unique_ptr<std::shared_ptr<CSessionInhibitor::SState>> holder(
      static_cast<std::shared_ptr<CSessionInhibitor::SState>*>(data));
  CSessionInhibitor::SState& s = **holder;
  using EPhase = CSessionInhibitor::SState::EPhase;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // The wish is read and cleared before the reply is looked at, so it cannot carry over into a
  // later request, whether this one succeeded or failed.
  const bool wanted = !s.releaseWanted;
  s.releaseWanted = false;
  if (!reply) {
    // No session manager, or it refused: there is nothing to hold.
    if (error) g_error_free(error);
    s.phase = EPhase::Idle;
    return;
  }
  guint32 cookie = 0;
  g_variant_get(reply, "(u)", &cookie);
  g_variant_unref(reply);
  if (wanted) {
    s.cookie = cookie;
    s.phase = EPhase::Held;
  } else {
    // Release or the destructor came first. Only now is the cookie known, so the hold is given
    // back here.
    s.Uninhibit(cookie);
    s.phase = EPhase::Idle;
  }
}

}  // namespace

CSessionInhibitor::CSessionInhibitor(std::string busAddress, std::string appId)
    : m_state(std::make_shared<SState>()) {
  // Only the address is settled here; the bus is first contacted by Hold.
  m_state->address = busAddress.empty() ? UserSessionBus() : std::move(busAddress);
  m_state->appId = std::move(appId);
}

CSessionInhibitor::~CSessionInhibitor() {
  SState& s = *m_state;
  if (s.phase == SState::EPhase::Held) {
    s.Uninhibit(s.cookie);
    s.phase = SState::EPhase::Idle;
    // Uninhibit only queues its message. The flush sends it now, since the program may be about to
    // exit.
    if (s.connection) g_dbus_connection_flush_sync(s.connection, nullptr, nullptr);
  }
  // A reply still on its way finds the wish to give the hold back.
  if (s.phase == SState::EPhase::Asking) s.releaseWanted = true;
}

void CSessionInhibitor::Hold(const std::string& reason) {
  SState& s = *m_state;
  if (s.phase == SState::EPhase::Asking) {
    // Hold, Release, Hold before the reply sends just one Inhibit: this takes back the Release,
    // and the reply ends in Held. The reason stays that of the first Hold.
    s.releaseWanted = false;
    return;
  }
  if (s.phase == SState::EPhase::Held) return;
  GDBusConnection* connection = s.Connection();
  if (!connection) return;
  s.phase = SState::EPhase::Asking;
  s.releaseWanted = false;
  // The 0 in the arguments means that no window is named. The last argument is a new shared_ptr to
  // the state, which OnInhibitReply deletes.
  g_dbus_connection_call(connection, kManagerName, kManagerPath, kManagerInterface, "Inhibit",
                         g_variant_new("(susu)", s.appId.c_str(), 0u, reason.c_str(), kInhibitLogOut),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr,
                         OnInhibitReply, new std::shared_ptr<SState>(m_state));
}

void CSessionInhibitor::Release() {
  SState& s = *m_state;
  if (s.phase == SState::EPhase::Asking) {
    // Without a cookie there is nothing to give back yet, so the phase stays Asking, and Pending()
    // true, until the reply arrives.
    s.releaseWanted = true;
  } else if (s.phase == SState::EPhase::Held) {
    s.Uninhibit(s.cookie);
    s.phase = SState::EPhase::Idle;
  }
}

bool CSessionInhibitor::Held() const {
  return m_state->phase == SState::EPhase::Held;
}

bool CSessionInhibitor::Pending() const {
  return m_state->phase == SState::EPhase::Asking;
}

// Prefers the address in the environment, else the socket "bus" in the runtime directory; empty
// when neither is found, and then Hold does nothing.
std::string CSessionInhibitor::UserSessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st {};
  if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  // Some characters are reserved in D-Bus addresses: "/run/user/1000/bus" passes unchanged, while
  // a space in the path becomes %20.
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string result = std::string("unix:path=") + escaped;
  g_free(escaped);
  return result;
}
