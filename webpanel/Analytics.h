// Usage analytics: events queued in memory and posted in batches, as one JSON
// array, to the service's event-log endpoint. Analytics keeps the session data
// and the queue and writes the JSON (8-bit texts only); QtAnalytics finds the
// local address and posts. The callers check the user's consent; this class
// sends what it is given.
#pragma once

#include <deque>
#include <functional>
#include <string>

namespace zp {
inline namespace webpanel {

struct AnalyticsEvent {
  std::string event_type;
  std::string command;
  std::string command_data;
};

class Analytics {
public:
  Analytics();
  virtual ~Analytics();

  const std::string& GetApplicationCode() const { return m_applicationCode; }
  void SetApplicationCode(const std::string& code) { m_applicationCode = code; }
  const std::string& GetVersion() const { return m_version; }
  void SetVersion(const std::string& version) { m_version = version; }
  // The UTC time of creation, "%Y-%m-%dT%H:%M:%S", fixed on first use.
  const std::string& GetSessionId();
  virtual std::string GetClientIp() = 0;

  // Writes every queued event (oldest first) as a JSON array and empties the
  // queue; "[]" for an empty queue. Values are JSON-escaped.
  std::string BuildJson();

  // Queues the event; "app.open" sends at once, "app.close" sends and then
  // deletes this object; otherwise sendNow decides.
  void LogEvent(const std::string& eventType, const std::string& command, const std::string& commandData, bool sendNow);
  void LogEvent(const std::string& eventType, bool sendNow);

  std::size_t QueuedEvents() const { return m_queue.size(); }

protected:
  virtual void Send() = 0;
  void ClearQueue() { m_queue.clear(); }

private:
  std::string m_sessionId;
  std::string m_applicationCode;
  std::string m_version;
  std::deque<AnalyticsEvent> m_queue;
};

// The process-wide analytics object with the network side.
class QtAnalytics : public Analytics {
public:
  static QtAnalytics* GetInstance();
  ~QtAnalytics() override;

  // Endpoint of the posts and "host:port" of the address probe (settings of
  // the web bridge; set by the program, or by tests to 127.0.0.1).
  static void SetEventLogUrl(const std::string& url);
  static void SetClientIpProbe(const std::string& hostPort);
  // Plain http to loopback allowed (tests).
  static void SetAllowPlainLoopback(bool allow);
  // Proxy of the posts; none when not installed.
  struct ProxySettings {
    bool server = false;
    std::string host;
    int port = 0;
    bool authentication = false;
    std::string login;
    std::string password;
  };
  static void SetProxySource(std::function<ProxySettings()> source);
  // Forgets the cached local address (tests).
  static void ResetClientIpCache();
  // Time-out of one post in milliseconds, counted from the post's start
  // whatever the connection does.
  static void SetPostTimeout(int ms);
  // The program's end (called when the application's loop ends): the post
  // in flight, the address probes and the batches handed over later share
  // one time-out from now; a batch whose turn comes after it is dropped.
  // A second call never moves the end later.
  static void EndSending();
  // Sends as before the end (tests).
  static void ResumeSending();

  // Safe on any thread; blocks up to 3000 ms while no address is known.
  std::string GetClientIp() override;
  // Batches handed to the sending thread and not yet posted (or given up).
  static int PendingSends();

protected:
  // Hands the queued events to the sending thread, which finds the address,
  // writes the batch and posts it: the caller's thread never waits.
  void Send() override;

private:
  QtAnalytics() = default;
  QtAnalytics(const QtAnalytics&) = default;
};

}  // namespace webpanel
}  // namespace zp
