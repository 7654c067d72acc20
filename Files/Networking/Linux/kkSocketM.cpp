// The socket layer over POSIX sockets, in place of the Windows socket interface the protocol was built on:
// IPv4 only, every socket non-blocking and waited on with poll (handles may pass 1023), no SIGPIPE on any
// send, names looked up on a thread of their own, and errors given the numbers of the Windows socket layer.
#include "Files/Networking/kkSocketM.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "Files/Base/VCL.h"
#include "Files/Networking/kkSocket.h"
#include "Files/Run/Run_Main.h"

namespace {

bool g_Started = false;
int32_t g_LastError = 0;

int OptionOn(int handle, int level, int name) {
  int one = 1;
  return setsockopt(handle, level, name, &one, sizeof one);
}

int32_t ErrorResult() { return -Winsock_ErrorFromErrno(errno); }

sockaddr_in AddressOf(uint32_t address, int32_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = address;
  return a;
}

void CloseHandle(int32_t* handle) {
  if (*handle < 0) return;
  shutdown(*handle, SHUT_RDWR);
  close(*handle);
  *handle = -1;
}

// The longest one poll of a wait lasts: the shut-down signal may be taken by another thread, which leaves
// this one's poll running, so it is looked at between two.
constexpr int kSignalLookMilliseconds = 50;

// Waits for the events on the handle for up to the milliseconds (-1: without limit), through interruptions.
// False when they did not come in time, and at once when the shut-down signal came: the game is ending, and
// no peer is waited for any more.
bool WaitFor(int handle, int16_t events, int milliseconds) {
  pollfd p{handle, events, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (Run_TerminationRequested()) return false;
    int wait = kSignalLookMilliseconds;
    bool last = false;
    if (milliseconds >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      last = left.count() <= kSignalLookMilliseconds;
      if (last) wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    int r = poll(&p, 1, wait);
    if (r > 0) return true;
    if (r == 0 ? last : errno != EINTR) return false;
  }
}

// A name lookup: the system's resolver cannot be interrupted and may wait many seconds for a name server
// that does not answer, so it runs on a thread of its own while the caller waits with the signal checks. A
// lookup given up goes on alone and frees what it shares when it ends, or never, when the process ends first.
struct Lookup {
  std::string name;
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  int result = EAI_FAIL;  // getaddrinfo's
  uint32_t address = 0;
};

void RunLookup(const std::shared_ptr<Lookup>& lookup) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int result = getaddrinfo(lookup->name.c_str(), nullptr, &hints, &found);
  uint32_t address = 0;
  if (result == 0 && found != nullptr)
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  else if (result == 0)
    result = EAI_NONAME;
  if (found != nullptr) freeaddrinfo(found);
  {
    std::lock_guard<std::mutex> lock(lookup->mutex);
    lookup->result = result;
    lookup->address = address;
    lookup->done = true;
  }
  lookup->answered.notify_all();
}

// The name's first IPv4 address; false with the last error set when it has none, and at once when the
// shut-down signal came (an interrupted call): the game is ending, and no name server is waited for any more.
bool LookUp(const char* name, uint32_t* address) {
  if (Run_TerminationRequested()) {
    g_LastError = kWsaEINTR;
    return false;
  }
  auto lookup = std::make_shared<Lookup>();
  lookup->name = name;
  try {
    std::thread(RunLookup, lookup).detach();
  } catch (const std::system_error&) {
    RunLookup(lookup);  // no thread to be had: the lookup runs here, out of the signal's reach
  }
  std::unique_lock<std::mutex> lock(lookup->mutex);
  while (!lookup->done) {
    if (Run_TerminationRequested()) {
      g_LastError = kWsaEINTR;
      return false;
    }
    lookup->answered.wait_for(lock, std::chrono::milliseconds(kSignalLookMilliseconds));
  }
  if (lookup->result != 0) {
    g_LastError = Winsock_ErrorFromResolve(lookup->result);
    return false;
  }
  *address = lookup->address;
  return true;
}

}  // namespace

void Winsock_Start() { g_Started = true; }

int32_t Winsock_ErrorFromErrno(int error) {
  switch (error) {
    case EINTR:
      return kWsaEINTR;
    case EBADF:
      return kWsaEBADF;
    case EACCES:
    case EPERM:
      return kWsaEACCES;
    case EFAULT:
      return kWsaEFAULT;
    case EINVAL:
      return kWsaEINVAL;
    case EMFILE:
    case ENFILE:
      return kWsaEMFILE;
    case EAGAIN:
      return kWsaEWOULDBLOCK;
    case EINPROGRESS:
      return kWsaEINPROGRESS;
    case EALREADY:
      return kWsaEALREADY;
    case ENOTSOCK:
      return kWsaENOTSOCK;
    case EDESTADDRREQ:
      return kWsaEDESTADDRREQ;
    case EMSGSIZE:
      return kWsaEMSGSIZE;
    case EPROTOTYPE:
      return kWsaEPROTOTYPE;
    case ENOPROTOOPT:
      return kWsaENOPROTOOPT;
    case EPROTONOSUPPORT:
      return kWsaEPROTONOSUPPORT;
    case EOPNOTSUPP:
      return kWsaEOPNOTSUPP;
    case EAFNOSUPPORT:
      return kWsaEAFNOSUPPORT;
    case EADDRINUSE:
      return kWsaEADDRINUSE;
    case EADDRNOTAVAIL:
      return kWsaEADDRNOTAVAIL;
    case ENETDOWN:
      return kWsaENETDOWN;
    case ENETUNREACH:
      return kWsaENETUNREACH;
    case ENETRESET:
      return kWsaENETRESET;
    case ECONNABORTED:
      return kWsaECONNABORTED;
    case ECONNRESET:
    case EPIPE:
      return kWsaECONNRESET;
    case ENOBUFS:
    case ENOMEM:
      return kWsaENOBUFS;
    case EISCONN:
      return kWsaEISCONN;
    case ENOTCONN:
      return kWsaENOTCONN;
    case ESHUTDOWN:
      return kWsaESHUTDOWN;
    case ETIMEDOUT:
      return kWsaETIMEDOUT;
    case ECONNREFUSED:
      return kWsaECONNREFUSED;
    case EHOSTDOWN:
      return kWsaEHOSTDOWN;
    case EHOSTUNREACH:
      return kWsaEHOSTUNREACH;
    default:
      return kWsaSYSCALLFAILURE;
  }
}

int32_t Winsock_ErrorFromResolve(int error) {
  switch (error) {
    case EAI_AGAIN:
      return kWsaTRY_AGAIN;
    case EAI_FAIL:
      return kWsaNO_RECOVERY;
#ifdef EAI_NODATA
    case EAI_NODATA:
      return kWsaNO_DATA;
#endif
    case EAI_SERVICE:
      return kWsaSERVICE_NOT_FOUND;
    default:
      return kWsaHOST_NOT_FOUND;
  }
}

const char* Winsock_ErrorText(int32_t code) {
  switch (code) {
    case kWsaEINTR:
      return "Error (WSAEINTR): interrupted system call\r\n";
    case kWsaEBADF:
      return "Error (WSAEBADF): bad file number\r\n";
    case kWsaEACCES:
      return "Error (WSAEACCES): permission denied\r\n";
    case kWsaEFAULT:
      return "Error (WSAEFAULT): bad address\r\n";
    case kWsaEINVAL:
      return "Error (WSAEINVAL): invalid argument\r\n";
    case kWsaEMFILE:
      return "Error (WSAEMFILE): too many open files\r\n";
    case kWsaEWOULDBLOCK:
      return "Error (WSAEWOULDBLOCK): operation would block\r\n";
    case kWsaEINPROGRESS:
      return "Error (WSAEINPROGRESS): operation now in progress\r\n";
    case kWsaEALREADY:
      return "Error (WSAEALREADY): operation already in progress\r\n";
    case kWsaENOTSOCK:
      return "Error (WSAENOTSOCK): socket operation on non-socket\r\n";
    case kWsaEDESTADDRREQ:
      return "Error (WSAEDESTADDRREQ): destination address required\r\n";
    case kWsaEPROTOTYPE:
      return "Error (WSAEPROTOTYPE): protocol wrong type for socket\r\n";
    case kWsaEPROTONOSUPPORT:
      return "Error (WSAEPROTONOSUPPORT): protocol not suppported\r\n";
    case kWsaEOPNOTSUPP:
      return "Error (WSAEOPNOTSUPP): operation not supported on socket\r\n";
    case kWsaETIMEDOUT:
      return "Error (WSAETIMEDOUT): Connection timed out.\r\n";
    case kWsaECONNREFUSED:
      return "Error (WSAECONNREFUSED): Connection refused.\r\n";
    case kWsaSERVICE_NOT_FOUND:
      return "Error (WSASERVICE_NOT_FOUND): (Winsock2)\r\n";
    default:
      return nullptr;
  }
}

bool Winsock_ResolveAddress(const char* host, uint32_t* address) {
  if (host == nullptr) {
    g_LastError = kWsaHOST_NOT_FOUND;
    return false;
  }
  if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
  in_addr direct{};
  if (inet_pton(AF_INET, host, &direct) == 1) {
    *address = direct.s_addr;
    return true;
  }
  return LookUp(host, address);
}

void Winsock_AddressText(uint32_t address, char text[16]) {
  const auto* b = reinterpret_cast<const uint8_t*>(&address);
  std::snprintf(text, 16, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

std::string Winsock_ResolveText(const char* host) {
  uint32_t address = 0;
  if (!Winsock_ResolveAddress(host, &address)) return "";
  char text[16];
  Winsock_AddressText(address, text);
  return text;
}

int32_t kkSocket::Create() {
  if (m_kind != kSocketTcp && m_kind != kSocketUdp) return -1;
  bool tcp = m_kind == kSocketTcp;
  m_handle = socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, tcp ? IPPROTO_TCP : IPPROTO_UDP);
  if (m_handle < 0) {
    g_Console->Output("Error: Can't create socket\n");
    return -1;
  }
  // The system refuses the no-delay option on datagram sockets, where it means nothing anyway.
  if (tcp && OptionOn(m_handle, IPPROTO_TCP, TCP_NODELAY) < 0) return ErrorResult();
  linger off{0, 0};
  if (setsockopt(m_handle, SOL_SOCKET, SO_LINGER, &off, sizeof off) < 0) return ErrorResult();
  int flags = fcntl(m_handle, F_GETFL);
  if (flags < 0 || fcntl(m_handle, F_SETFL, flags | O_NONBLOCK) < 0)
    g_Console->Output("Error: Can't put sopcket into ASYNC mode\n");
  return SetTimeouts();
}

int32_t kkSocket::CreateDatagram() {
  m_handle = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
  return m_handle < 0 ? ErrorResult() : 0;
}

int32_t kkSocket::Bind(int32_t port, uint32_t address) {
  if (m_kind == kSocketTcp) OptionOn(m_handle, SOL_SOCKET, SO_REUSEADDR);
  sockaddr_in a = AddressOf(htonl(address), port);
  if (bind(m_handle, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
    int32_t result = ErrorResult();
    g_Console->Output("Error: Can't bind port\n");
    return result;
  }
  return 0;
}

int32_t kkSocket::Listen(int32_t backlog) {
  if (listen(m_handle, backlog) < 0) {
    int32_t result = ErrorResult();
    g_Console->Output("Error: Can't listen to socket\n");
    return result;
  }
  return 0;
}

int32_t kkSocket::Accept(kkSocket* client) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  int handle;
  do {
    handle = accept4(m_handle, reinterpret_cast<sockaddr*>(&a), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) {
    const char* text = Winsock_ErrorText(Winsock_ErrorFromErrno(errno));
    if (text != nullptr) g_Console->Output("%s", text);
    return -1;
  }
  // Accepted sockets do not take the listening socket's options here as they do on other systems.
  OptionOn(handle, IPPROTO_TCP, TCP_NODELAY);
  std::memcpy(client->m_peerAddress, &a,
              sizeof a < sizeof client->m_peerAddress ? sizeof a : sizeof client->m_peerAddress);
  client->m_handle = handle;
  return handle;
}

int32_t kkSocket::SetTimeouts() {
  const int32_t values[2] = {m_receiveTimeout, m_sendTimeout};
  const int names[2] = {SO_RCVTIMEO, SO_SNDTIMEO};
  for (int i = 0; i < 2; ++i) {
    timeval t{values[i] / 1000, (values[i] % 1000) * 1000};
    if (setsockopt(m_handle, SOL_SOCKET, names[i], &t, sizeof t) < 0) return -1;
  }
  return 0;
}

int32_t kkSocket::BytesAvailable() {
  int count = 0;
  if (m_handle < 0 || ioctl(m_handle, FIONREAD, &count) < 0) return 0;
  return count;
}

int32_t kkSocket::DatagramWaiting() {
  if (m_handle < 0) return -1;
  ssize_t r;
  do {
    r = recv(m_handle, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
  } while (r < 0 && errno == EINTR);
  return r < 0 ? -1 : static_cast<int32_t>(r);
}

int32_t kkSocket::Receive(uint8_t* block, int32_t size) {
  ssize_t r;
  do {
    r = recv(m_handle, block, static_cast<size_t>(size), MSG_DONTWAIT);
  } while (r < 0 && errno == EINTR);
  return static_cast<int32_t>(r);
}

int32_t kkSocket::ReceiveFrom(uint8_t* block, int32_t size) {
  sockaddr_in from{};
  socklen_t length = sizeof from;
  ssize_t r;
  do {
    r = recvfrom(m_handle, block, static_cast<size_t>(size), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
  } while (r < 0 && errno == EINTR);
  if (r >= 0) {
    Winsock_AddressText(from.sin_addr.s_addr, m_peerText);
    m_port = ntohs(from.sin_port);
  }
  return static_cast<int32_t>(r);
}

int32_t kkSocket::SendRaw(const void* data, int32_t size) {
  if (m_handle < 0 || size < 0) return -1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  int64_t sent = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_sendTimeout);
  do {
    ssize_t r = send(m_handle, bytes + sent, static_cast<size_t>(size - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r >= 0) {
      sent += r;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    int wait = -1;
    if (m_sendTimeout > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      wait = static_cast<int>(left.count());
    }
    if (!WaitFor(m_handle, POLLOUT, wait)) break;
  } while (sent < size);
  return sent > 0 || size == 0 ? static_cast<int32_t>(sent) : -1;
}

int32_t kkSocket::ConnectTo(const char* address, int32_t port) {
  uint32_t resolved = 0;
  if (!Winsock_ResolveAddress(address, &resolved)) return g_LastError;
  Winsock_AddressText(resolved, m_peerText);
  m_port = port;
  CloseHandle(&m_handle);
  ++m_epoch;
  m_expected = 0;
  m_received = 0;
  m_offset = 0;
  m_failed = false;
  m_state = kSocketNew;
  m_kind = kSocketTcp;  // whatever the socket was made as, it is a TCP connection from now on
  m_handle = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (m_handle < 0) return g_LastError = Winsock_ErrorFromErrno(errno);
  OptionOn(m_handle, IPPROTO_TCP, TCP_NODELAY);
  sockaddr_in a = AddressOf(resolved, port);
  int error = 0;
  if (connect(m_handle, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
    error = errno;
    // The connect goes on in the background: its result is what the system answers in the end, unless the
    // game ends first, which leaves it unmade as an interrupted call.
    if (error == EINPROGRESS || error == EINTR) {
      socklen_t length = sizeof error;
      if (!WaitFor(m_handle, POLLOUT, -1))
        error = EINTR;
      else if (getsockopt(m_handle, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
        error = errno;
    }
  }
  if (error != 0) {
    close(m_handle);
    m_handle = -1;
    return g_LastError = Winsock_ErrorFromErrno(error);
  }
  return 0;
}

int32_t kkSocket::SendTo(const char* address, int32_t port, const void* data, int32_t size) {
  uint32_t resolved = 0;
  if (!Winsock_ResolveAddress(address, &resolved)) return g_LastError;
  sockaddr_in a = AddressOf(resolved, port);
  ssize_t r = m_handle < 0 ? -1
                           : sendto(m_handle, data, static_cast<size_t>(size), MSG_NOSIGNAL,
                                    reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (r < 0) return -2;
  return r < size ? -3 : 0;
}

int32_t kkSocket::SendBroadcast(int32_t port, const void* data, int32_t size) {
  if (m_broadcastHandle < 0) {
    m_broadcastHandle = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (m_broadcastHandle < 0) return -1;
    if (OptionOn(m_broadcastHandle, SOL_SOCKET, SO_BROADCAST) < 0) {
      CloseHandle(&m_broadcastHandle);
      return -1;
    }
  }
  sockaddr_in a = AddressOf(htonl(INADDR_BROADCAST), port);
  ssize_t r = sendto(m_broadcastHandle, data, static_cast<size_t>(size), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a),
                     sizeof a);
  if (r < 0) return -2;
  return r < size ? -3 : 0;
}

void kkSocket::CloseHandles() {
  CloseHandle(&m_handle);
  CloseHandle(&m_broadcastHandle);
}

void kkSocket::CloseConnection() { CloseHandle(&m_handle); }

bool kkSocket::WaitReadable(int32_t milliseconds) { return m_handle >= 0 && WaitFor(m_handle, POLLIN, milliseconds); }
