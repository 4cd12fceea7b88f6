/*
 * Serves HTTP/1.0 and 1.1 on the loopback address with blocking sockets: one thread accepts
 * connections, and each accepted connection gets a thread that reads requests, passes them to the
 * handler and writes the answers. Connections live in m_open until their thread has ended and been
 * joined, by the accept loop or by stop. mutex_ guards that list, the waiting marks and the counts
 * of body bytes being held. When the connection limit is reached, the one waiting longest for a
 * request gives way to the new one. Bodies are admitted by announced length before they are read,
 * against a share per sender and a bound for the whole server.
 */
#include "cloud/standin/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

namespace zp {
inline namespace storage {

namespace cloud::standin {

namespace {

// The size test comes first because std::equal is given no end for b and would read past a shorter
// one. The casts are needed since std::tolower is undefined for negative char values.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Text of blanks alone gives an empty string. For " 12 " first is 1 and the last non-blank is 2,
// so two characters are taken.
std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Function-local statics are made on first use, so a server constructed during static
// initialisation elsewhere still finds the mutex and the limits ready.
std::mutex& DefaultLimitsMutex() {
  static std::mutex mutex;
  return mutex;
}

HttpLimits& DefaultLimitsValue() {
  static HttpLimits limits;
  return limits;
}

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a peer that has gone into
// an error return instead of a SIGPIPE that would end the process. False also covers the send
// time-out that acceptLoop sets on the socket.
bool sendAll(int socket, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// The first header of that name wins. A missing header and an empty one both give "", so callers
// that must tell them apart need hasHeader.
std::string HttpRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoringCase(key, name)) return value;
  return {};
}

bool HttpRequest::hasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return equalsIgnoringCase(h.first, name); });
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Unknown";
  }
}

void HttpServer::setDefaultLimits(const HttpLimits& limits) {
  std::lock_guard<std::mutex> lock(DefaultLimitsMutex());
  DefaultLimitsValue() = limits;
}

// Returns a copy made under the lock, so a concurrent setDefaultLimits cannot change it halfway.
HttpLimits HttpServer::defaultLimits() {
  std::lock_guard<std::mutex> lock(DefaultLimitsMutex());
  return DefaultLimitsValue();
}

// The limits are copied here, so later changes of the defaults leave this server as it is.
HttpServer::HttpServer() : m_limits(defaultLimits()) {}

HttpServer::~HttpServer() { stop(); }

// Ended connections stay in m_open until they are reaped, so they are left out. Shed ones still
// count here, unlike in makeRoom, until their thread is through.
std::size_t HttpServer::connectionsHeld() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(m_open.begin(), m_open.end(), [](const auto& connection) { return !connection->ended.load(); }));
}

bool HttpServer::start(Handler handler, int port) {
  handler_ = std::move(handler);
  error_.clear();
  // Checked before the cast to 16 bits below: 65536 would become 0 there and silently pick a free
  // port.
  if (port < 0 || port > 65535) {
    error_ = "no such port";
    return false;
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) {
    error_ = std::strerror(errno);
    return false;
  }
  const int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  socklen_t length = sizeof address;
  // getsockname writes the bound address back, which is how port 0 turns into the number the
  // system chose.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 128) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The reason is taken before close, which may change errno.
    error_ = std::strerror(errno);
    ::close(listener_);
    listener_ = -1;
    return false;
  }
  port_ = ntohs(address.sin_port);
  // Set before the thread starts, as acceptLoop returns at once when it finds running_ false.
  running_ = true;
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return true;
}

void HttpServer::stop() {
  // The exchange lets one caller through, so a second stop, such as the destructor's after an
  // explicit one, does nothing.
  if (!running_.exchange(false)) return;
  stopped_.notify_all();
  ::shutdown(listener_, SHUT_RDWR);
  // The shutdown above wakes the accept thread from its poll. It is joined before the listener is
  // closed, so it cannot poll a descriptor number reused for something else, and no connection is
  // added after this point.
  if (acceptThread_.joinable()) acceptThread_.join();
  ::close(listener_);
  listener_ = -1;
  // The list is swapped out so that the threads are joined without mutex_: each needs that mutex
  // to finish serve. The Connection objects stay at their addresses, so the threads' references
  // remain good.
  std::list<std::unique_ptr<Connection>> open;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& connection : m_open)
      if (connection->socket >= 0) ::shutdown(connection->socket, SHUT_RDWR);
    open.swap(m_open);
  }
  for (const auto& connection : open)
    connection->thread.join();
}

// True when the whole time passed, false when the server stopped first. mutex_ is released during
// the wait, so other connections go on meanwhile.
bool HttpServer::sleepUnlessStopped(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running_.load(); });
}

// Called with mutex_ held. The join is short and cannot deadlock: a thread sets ended as its last
// step under mutex_, so once the mark is seen here that thread has let go of the mutex.
void HttpServer::reapEnded() {
  for (auto it = m_open.begin(); it != m_open.end();) {
    if (!(*it)->ended.load()) {
      ++it;
      continue;
    }
    (*it)->thread.join();
    it = m_open.erase(it);
  }
}

// Called with mutex_ held. Ended and shed connections no longer count, so threads may outnumber
// maxConnections for a moment while shed ones wind up. With a limit of 2 and both waiting, one
// since second 5 and one since second 9, the one from second 5 is shed. False means the limit is
// reached and none is waiting.
bool HttpServer::makeRoom() {
  std::size_t held = 0;
  Connection* oldest = nullptr;
  for (const auto& connection : m_open) {
    if (connection->ended.load() || connection->shed.load()) continue;
    ++held;
    if (connection->waiting && (!oldest || connection->waitingSince < oldest->waitingSince)) oldest = connection.get();
  }
  if (held < m_limits.maxConnections) return true;
  // The shed mark must be set before the shutdown: the woken thread reads it right after recv
  // returns, and would otherwise take this for the client closing. Just the reading side is shut,
  // so a 408 can still be sent.
  if (!oldest) return false;
  // Its thread wakes with the end of its input and closes it (408 when part of a
  // request had come).
  oldest->shed = true;
  ::shutdown(oldest->socket, SHUT_RD);
  return true;
}

void HttpServer::acceptLoop() {
  while (running_) {
    pollfd pending{listener_, POLLIN, 0};
    // The time-out of 200 ms lets the loop look at running_ again and join ended threads even when
    // no client comes.
    const int ready = ::poll(&pending, 1, 200);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reapEnded();
    }
    if (ready <= 0) continue;
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    const std::uint64_t id = ++connections_;
    std::lock_guard<std::mutex> lock(mutex_);
    // stop may have cleared running_ since the loop's test, in which case this connection gets no
    // thread.
    if (!running_) {
      ::close(socket);
      break;
    }
    // The refusal is sent with MSG_DONTWAIT because mutex_ is held here: blocking on one client
    // would hold up the other connections.
    if (!makeRoom()) {
      // Every connection held is being answered: this one is turned away.
      static const std::string busy =
          "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nRetry-After: 1\r\nConnection: close\r\n\r\n";
      (void)::send(socket, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::shutdown(socket, SHUT_WR);
      ::close(socket);
      continue;
    }
    // A client that takes nothing of its answer for the request time-out is
    // dropped: a reply it does not read holds no thread and no memory for long.
    const int timeoutMs = std::max(1, m_limits.requestTimeoutMs);
    // 2500 ms becomes 2 s and 500000 microseconds. The floor of 1 ms above matters because a zero
    // SO_SNDTIMEO means no time-out at all.
    const timeval sendLimit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    connection->id = id;
    connection->waitingSince = std::chrono::steady_clock::now();
    // Taken before the move: the list receives the pointer while the Connection itself stays in
    // place, so the reference is good until the entry is erased, after its thread is joined.
    Connection& served = *connection;
    m_open.push_back(std::move(connection));
    // Its thread is joined by reapEnded, which needs mutex_, held here.
    served.thread = std::thread([this, &served] { serve(served); });
  }
}

// Both fields change under mutex_ because makeRoom compares them across connections from the
// accept thread.
void HttpServer::setWaiting(Connection& connection, bool waiting) {
  std::lock_guard<std::mutex> lock(mutex_);
  connection.waiting = waiting;
  connection.waitingSince = std::chrono::steady_clock::now();
}

// Requests without a sender name share one allowance under the empty name.
std::uint64_t HttpServer::senderShare(const std::string& sender) const {
  return sender.empty() ? m_limits.maxBodyBytesUnknownSender : m_limits.maxBodyBytesPerSender;
}

// Testing and adding happen under one lock, so two requests cannot both take the last room. The
// sender's share is tested first, so a sender past it gets that answer even when the server is
// full too.
HttpServer::BodyRoom HttpServer::holdBody(const std::string& sender, std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::uint64_t senderHeld = m_senderBodyBytes.count(sender) ? m_senderBodyBytes[sender] : 0;
  // The held amount is capped at the share before subtracting, which keeps the unsigned result
  // from wrapping. With a share of 100 and 70 held, 40 more exceeds the 30 left and is refused,
  // while 30 fits.
  if (bytes > senderShare(sender) - std::min(senderHeld, senderShare(sender))) return BodyRoom::SenderFull;
  if (bytes > m_limits.maxBodyBytesHeld - std::min(m_bodyBytesHeld, m_limits.maxBodyBytesHeld))
    return BodyRoom::ServerFull;
  m_bodyBytesHeld += bytes;
  m_senderBodyBytes[sender] = senderHeld + bytes;
  return BodyRoom::Held;
}

void HttpServer::releaseBody(const std::string& sender, std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  m_bodyBytesHeld -= std::min(bytes, m_bodyBytesHeld);
  if (const auto held = m_senderBodyBytes.find(sender); held != m_senderBodyBytes.end()) {
    held->second -= std::min(bytes, held->second);
    // Entries at zero are removed, so the map holds just the senders with bodies under way.
    if (held->second == 0) m_senderBodyBytes.erase(held);
  }
}

// Runs on the connection's own thread: reads a head, admits and reads the body, calls the handler,
// sends the answer, and repeats while both sides keep the connection open. Bytes past the current
// request stay in buffer for the next round.
void HttpServer::serve(Connection& connection) {
  // The socket stays this thread's until it closes it below.
  const int socket = connection.socket;
  const std::uint64_t id = connection.id;
  const auto limit = std::chrono::milliseconds(std::max(1, m_limits.requestTimeoutMs));
  // One deadline covers a request's head and body together, so a client trickling single bytes
  // does not extend it. The handler's time is not measured against it.
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::string buffer;
  std::vector<char> chunk(65536);
  enum class Read { Data, Closed, TooLate };
  // Waits for more of the request until the deadline; a shed connection reads
  // as one that is too late.
  auto readMore = [&]() -> Read {
    for (;;) {
      // Rounded up, so that a remaining fraction of a millisecond is still waited for instead of
      // counting as late.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Read::TooLate;
      pollfd input{socket, POLLIN, 0};
      const int ready = ::poll(&input, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30)));
      if (ready < 0 && errno == EINTR) continue;
      // A poll that ran out goes round again, and the test at the top of the loop decides whether
      // the deadline has passed.
      if (ready == 0) continue;
      const ssize_t n = ready < 0 ? -1 : ::recv(socket, chunk.data(), chunk.size(), 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Appended before the shed test, because giveUp looks at the buffer to decide whether a 408
      // is due.
      if (n > 0) buffer.append(chunk.data(), static_cast<std::size_t>(n));
      if (connection.shed.load()) return Read::TooLate;
      return n > 0 ? Read::Data : Read::Closed;
    }
  };
  // A request that did not arrive whole in time: 408 when part of it came, a
  // plain close for an idle connection.
  auto giveUp = [&](Read why) {
    static const std::string late = "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    if (why == Read::TooLate && !buffer.empty()) sendAll(socket, late);
  };

  // A TLS greeting (handshake record, 0x16) is refused at once: plain HTTP only.
  Read first = readMore();
  // Data means at least one byte was appended, so buffer[0] exists when it is looked at.
  bool keepOpen = first == Read::Data && buffer[0] != '\x16';
  if (first != Read::Data) giveUp(first);
  // A request refused before its body was read: the body is still coming.
  bool refusedUnread = false;
  while (keepOpen && running_) {
    std::size_t headerEnd;
    // The buffer is searched before reading, as it may already hold a whole further request sent
    // along with the previous one.
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
      // Bounds what a client can make the buffer hold without ever ending its head; such a
      // connection is closed without an answer.
      if (buffer.size() > kMaxHeaderBytes) {
        keepOpen = false;
        break;
      }
      if (const Read read = readMore(); read != Read::Data) {
        giveUp(read);
        keepOpen = false;
        break;
      }
    }
    if (!keepOpen) break;
    HttpRequest request;
    request.connectionId = id;
    // The head leaves out the blank line, so its last header line has no line end and finding none
    // ends the header loop. What remains in buffer after the erase is body or the next request.
    const std::string head = buffer.substr(0, headerEnd);
    buffer.erase(0, headerEnd + 4);
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    {
      // The target lies between the first and the last space, so it may contain spaces: "GET /a b
      // HTTP/1.1" has them at 3 and 8, giving "/a b". A line with fewer than two spaces closes the
      // connection unanswered.
      const auto a = requestLine.find(' ');
      const auto b = requestLine.rfind(' ');
      if (a == std::string::npos || b == a) break;
      request.method = requestLine.substr(0, a);
      request.target = requestLine.substr(a + 1, b - a - 1);
      request.version = requestLine.substr(b + 1);
    }
    // A header holding a lone CR or LF, or a NUL, is refused: kept as a value
    // (an object's metadata) it would come back as lines of an answer's head.
    bool brokenHeader = false;
    while (lineEnd != std::string::npos) {
      const std::size_t start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
      // The length 3 is given explicitly, since a plain literal would end at its NUL. Lines are
      // split at CR LF pairs, so a CR or LF found here stands alone.
      if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) brokenHeader = true;
      const auto colon = line.find(':');
      if (colon != std::string::npos)
        request.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }

    std::string pathAndQuery = request.target;
    if (pathAndQuery.rfind("http://", 0) == 0 || pathAndQuery.rfind("https://", 0) == 0) {
      request.absoluteTarget = true;
      const auto slash = pathAndQuery.find('/', pathAndQuery.find("://") + 3);
      pathAndQuery = slash == std::string::npos ? "/" : pathAndQuery.substr(slash);
    }
    const auto question = pathAndQuery.find('?');
    request.path = pathAndQuery.substr(0, question);
    request.rawQuery = question == std::string::npos ? std::string() : pathAndQuery.substr(question + 1);

    HttpResponse response;
    const std::string lengthText = request.header("Content-Length");
    std::uint64_t contentLength = 0;
    bool badRequest = false;
    // The body's share of the budget, given back when this request is done.
    struct BodyHold {
      HttpServer& server;
      std::string sender;
      std::uint64_t bytes = 0;
      // Runs on each way out of this round, breaks included. bytes stays 0 until holdBody has
      // granted room, so a refused request gives nothing back.
      ~BodyHold() {
        if (bytes > 0) server.releaseBody(sender, bytes);
      }
    } hold{*this, {}};
    if (brokenHeader) {
      response.status = 400;
      badRequest = true;
    } else if (!request.header("Transfer-Encoding").empty()) {
      // Bodies are measured by Content-Length alone, so the end of one sent with a transfer
      // encoding could not be found.
      response.status = 501;
      badRequest = true;
    } else if (!lengthText.empty()) {
      const auto [end, ec] = std::from_chars(lengthText.data(), lengthText.data() + lengthText.size(), contentLength);
      // The whole text must be digits: "12abc" stops early, "-1" does not parse as unsigned, and a
      // number too large for 64 bits sets ec. An absent header leaves the length at 0.
      if (ec != std::errc() || end != lengthText.data() + lengthText.size()) {
        response.status = 400;
        badRequest = true;
      } else if (contentLength > kMaxBodyBytes) {
        response.status = 413;
        badRequest = true;
      } else if (contentLength > 0) {
        // The sender is told from the head alone, as the room has to be granted before the body is
        // read.
        hold.sender = m_senderOf ? m_senderOf(request) : std::string();
        const BodyRoom room = holdBody(hold.sender, contentLength);
        if (room == BodyRoom::Held) {
          hold.bytes = contentLength;
        } else {
          response.headers.emplace_back("Retry-After", "1");
          badRequest = true;
        }
        if (room == BodyRoom::SenderFull) {
          // This sender's bodies being received take its share; other senders' are still taken.
          response.status = 429;
          response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
          response.body = "the requests you are sending announce more body bytes at once than the " +
                          std::to_string(senderShare(hold.sender)) +
                          " one sender may be sending at this service: send this once they are received";
        } else if (room == BodyRoom::ServerFull) {
          // The bodies being received already take what may be held.
          response.status = 503;
        }
      }
    }
    if (badRequest) {
      // The body is left unread, so its bytes would be taken for the next request if the
      // connection stayed open.
      response.close = true;
    } else {
      // Part or all of the body may have arrived with the head, so reading goes on only for what
      // is missing.
      while (buffer.size() < contentLength)
        if (const Read read = readMore(); read != Read::Data) {
          giveUp(read);
          keepOpen = false;
          break;
        }
      if (!keepOpen) break;
      request.body = buffer.substr(0, contentLength);
      buffer.erase(0, contentLength);
      // From here until the answer is sent makeRoom passes this connection over, so a request
      // being handled is not shed.
      setWaiting(connection, false);
      response = handler_(request);
    }
    if (response.dropConnection) break;

    // HTTP/1.1 connections stay open unless the client says close; HTTP/1.0 ones close unless it
    // asks for keep-alive.
    const std::string wanted = request.header("Connection");
    const bool http10 = request.version == "HTTP/1.0";
    const bool clientKeepsOpen =
        http10 ? equalsIgnoringCase(wanted, "keep-alive") : !equalsIgnoringCase(wanted, "close");
    keepOpen = clientKeepsOpen && !response.close;

    std::string out = (http10 ? "HTTP/1.0 " : "HTTP/1.1 ") + std::to_string(response.status) + " " +
                      (response.reason.empty() ? reasonPhrase(response.status) : response.reason) + "\r\n";
    for (const auto& [name, value] : response.headers)
      out += name + ": " + value + "\r\n";
    // A handler may announce more than it sends: with 100 announced and a body of 10 bytes, the
    // client waits for 90 more until the connection ends. With headOnly the body's size is still
    // announced though the body is not sent.
    const std::int64_t announced =
        response.announcedLength >= 0 ? response.announcedLength : static_cast<std::int64_t>(response.body.size());
    const bool lengthGiven = std::any_of(response.headers.begin(), response.headers.end(),
                                         [](const auto& h) { return equalsIgnoringCase(h.first, "Content-Length"); });
    // Answers 204 and 304 have no body and get no length from here, and a Content-Length given by
    // the handler is not repeated.
    if (response.status != 204 && response.status != 304 && !lengthGiven)
      out += "Content-Length: " + std::to_string(announced) + "\r\n";
    out += keepOpen ? (http10 ? "Connection: keep-alive\r\n" : "") : "Connection: close\r\n";
    out += "\r\n";
    if (!response.headOnly) out += response.body;
    if (!sendAll(socket, out)) {
      // Gone, or took nothing for the time-out: what is still queued for it
      // is dropped with the connection.
      const linger drop{1, 0};
      ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &drop, sizeof drop);
      break;
    }
    if (badRequest && contentLength > 0) refusedUnread = true;
    // A body shorter than announced only shows when the connection ends.
    if (response.announcedLength >= 0) break;
    // An idle connection keeps no room of a large body it was sent.
    if (buffer.capacity() > kMaxHeaderBytes) buffer.shrink_to_fit();
    // The next request has the whole limit again.
    setWaiting(connection, true);
    deadline = std::chrono::steady_clock::now() + limit;
  }
  if (refusedUnread) {
    // Closed with the body's bytes unread, the socket would be reset and the
    // refusal lost before the sender reads it: the answer is ended, and what
    // the sender still sends is read and dropped for a short while.
    ::shutdown(socket, SHUT_WR);
    const auto lingerEnd = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(lingerEnd - std::chrono::steady_clock::now()).count();
      if (left <= 0 || connection.shed.load() || !running_) break;
      pollfd input{socket, POLLIN, 0};
      // Waits at most 100 ms at a time, so a shed mark or a stop is noticed well before the two
      // seconds are over.
      const int ready = ::poll(&input, 1, static_cast<int>(std::min<std::int64_t>(left, 100)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) break;
      if (ready == 0) continue;
      const ssize_t n = ::recv(socket, chunk.data(), chunk.size(), 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
    }
  }
  // Closing and clearing the number under mutex_ keeps stop and makeRoom from shutting down a
  // descriptor that has been reused. ended comes last: once it is seen, the accept loop may join
  // this thread and delete the Connection.
  std::lock_guard<std::mutex> lock(mutex_);
  ::close(socket);
  connection.socket = -1;
  connection.ended = true;
}

}  // namespace cloud::standin

}  // namespace storage
}  // namespace zp
