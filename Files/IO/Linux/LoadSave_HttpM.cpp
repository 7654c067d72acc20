// The HTTP transport over libcurl, in place of the system's own internet library: one easy handle per
// transfer on the request's worker thread. Only http and https are spoken, redirects included (at most ten,
// never from https down to http); TLS peers are always verified; proxies come from the environment as
// libcurl reads them.
//
// libcurl is opened with the first transfer or address check, not at start-up: it brings TLS, Kerberos and
// directory libraries whose loading touches megabytes that a game making no request never needs.
//
// Error texts name the step that failed as the system's transport named its calls: "InternetConnect" until
// a connection stands (TLS included), "HttpSendRequest" until the final response's headers are in (the
// redirects among them), "InternetReadFile" while the body arrives.
#include <curl/curl.h>
#include <strings.h>

#include <cstring>
#include <string>

#include "Files/IO/LoadSave_Http.h"
#include "Files/Support/Support_Dependency.h"
#include "Files/Support/Support_Thread.h"

namespace {

const char* const kAllowedProtocols = "http,https";

// The libcurl functions the transport calls, found once in the library opened on first use.
struct CurlLibrary {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_free) free;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_url) url;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_url_strerror) url_strerror;
};

// The library, or null with the reason in *failure when it or one of its functions could not be found.
const CurlLibrary* OpenCurl(std::string* failure) {
  static CurlLibrary library;
  const DependencyFunction functions[] = {
      {"curl_global_init", &library.global_init},
      {"curl_easy_init", &library.easy_init},
      {"curl_easy_setopt", &library.easy_setopt},
      {"curl_easy_perform", &library.easy_perform},
      {"curl_easy_getinfo", &library.easy_getinfo},
      {"curl_easy_cleanup", &library.easy_cleanup},
      {"curl_easy_strerror", &library.easy_strerror},
      {"curl_free", &library.free},
      {"curl_slist_append", &library.slist_append},
      {"curl_slist_free_all", &library.slist_free_all},
      {"curl_url", &library.url},
      {"curl_url_set", &library.url_set},
      {"curl_url_get", &library.url_get},
      {"curl_url_cleanup", &library.url_cleanup},
      {"curl_url_strerror", &library.url_strerror},
  };
  return Dependency_Load(RUNNER_LIBCURL_SONAME, functions, failure) ? &library : nullptr;
}

std::string g_CurlFailure;

// Opened once, by whichever thread asks first.
const CurlLibrary* Curl() {
  static const CurlLibrary* const library = OpenCurl(&g_CurlFailure);
  return library;
}

// What the callbacks of one transfer share.
struct Transfer {
  HTTP_REQ_CONTEXT_WIN32* request;
  CThread* thread;
  CURL* curl;
  bool connected = false;  // since the last request was sent on a connection
};

std::string SchemeOf(CURLU* u) {
  const CurlLibrary& c = *Curl();
  char* scheme = nullptr;
  std::string result;
  if (c.url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) result = scheme;
  c.free(scheme);
  return result;
}

size_t OnHeader(char* line, size_t size, size_t count, void* data) {
  auto* t = static_cast<Transfer*>(data);
  size_t length = size * count;
  HTTP_REQ_CONTEXT_WIN32* request = t->request;
  if (request->AddHeaderLine(line, length) != HttpHeaderLine::End) return length;
  int32_t status = request->ResponseStatus();
  if (status >= 100 && status < 200) return length;  // an interim answer; the real one follows
  if (status >= 300 && status < 400 && !request->Location().empty()) {
    // libcurl follows it once these headers are in.
    const CurlLibrary& c = *Curl();
    char* current = nullptr;
    c.easy_getinfo(t->curl, CURLINFO_EFFECTIVE_URL, &current);
    if (!LoadSave_HttpRedirectAllowed(current, request->Location().c_str())) {
      std::string message = "redirect refused to " + request->Location();
      request->SetError("HttpSendRequest", message.c_str());
      return 0;
    }
    t->connected = false;
    return length;
  }
  request->EndHeaders();
  return length;
}

size_t OnBody(char* bytes, size_t size, size_t count, void* data) {
  auto* t = static_cast<Transfer*>(data);
  size_t length = size * count;
  if (!t->request->HeadersEnded()) t->request->EndHeaders();
  return t->request->AppendBody(bytes, length) ? length : 0;
}

int OnProgress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(data)->thread->StopRequested() ? 1 : 0;
}

int OnRequestReady(void* data, char*, char*, int, int) {
  static_cast<Transfer*>(data)->connected = true;
  return CURL_PREREQFUNC_OK;
}

const char* FailedStep(const Transfer& t, CURLcode code) {
  if (code == CURLE_URL_MALFORMAT) return "InternetCanonicalizeUrl";
  if (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_TOO_MANY_REDIRECTS) return "HttpSendRequest";
  if (!t.connected) return "InternetConnect";
  if (!t.request->HeadersEnded()) return "HttpSendRequest";
  return "InternetReadFile";
}

// Whether the header text has a line of that name.
bool HasHeader(const char* text, const char* name) {
  size_t length = std::strlen(name);
  for (const char* line = text; line != nullptr && *line != '\0'; line += std::strcspn(line, "\r\n")) {
    while (*line == '\r' || *line == '\n') ++line;
    if (strncasecmp(line, name, length) == 0 && line[length] == ':') return true;
  }
  return false;
}

// The request lines libcurl sends besides its own: no Accept on GET and "*/*" otherwise (unless the request
// names its own), the form type on POST, and for a general request its own lines (and no content type of
// libcurl's making).
curl_slist* RequestHeaders(const HTTP_REQ_CONTEXT_WIN32* request, const char* method) {
  const char* text = request->routine == HttpRoutine::Request
                         ? static_cast<const HTTP_REQ_CONTEXT_FULL*>(request)->headerText
                         : nullptr;
  curl_slist* list = nullptr;
  const CurlLibrary& c = *Curl();
  // An empty value removes libcurl's own line; "Expect:" keeps a large body from waiting for an interim
  // answer that some servers never give.
  list = c.slist_append(list, "Expect:");
  if (std::strcmp(method, "GET") == 0)
    list = c.slist_append(list, "Accept:");
  else if (!HasHeader(text, "Accept"))
    list = c.slist_append(list, "Accept: */*");
  if (request->routine == HttpRoutine::Post)
    list = c.slist_append(list, "Content-Type: application/x-www-form-urlencoded");
  if (request->routine == HttpRoutine::Request) list = c.slist_append(list, "Content-Type:");
  while (text != nullptr && *text != '\0') {
    size_t length = std::strcspn(text, "\r\n");
    if (length > 0) list = c.slist_append(list, std::string(text, length).c_str());
    text += length;
    while (*text == '\r' || *text == '\n') ++text;
  }
  return list;
}

}  // namespace

bool LoadSave_HttpPlatformInit(std::string* message) {
  const CurlLibrary* library = Curl();
  if (library == nullptr) {
    *message = g_CurlFailure;
    return false;
  }
  const CurlLibrary& c = *library;
  CURLcode code = c.global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) *message = c.easy_strerror(code);
  return code == CURLE_OK;
}

std::string LoadSave_HttpTransferUrl(const char* url, std::string* message) {
  const CurlLibrary* library = Curl();
  if (library == nullptr) {
    *message = g_CurlFailure;
    return {};
  }
  const CurlLibrary& c = *library;
  CURLU* u = c.url();
  std::string result;
  CURLUcode code =
      u != nullptr ? c.url_set(u, CURLUPART_URL, url != nullptr ? url : "", CURLU_URLENCODE) : CURLUE_OUT_OF_MEMORY;
  if (code != CURLUE_OK) {
    *message = c.url_strerror(code);
  } else {
    std::string scheme = SchemeOf(u);
    char* port = nullptr;
    if (scheme == "http" && c.url_get(u, CURLUPART_PORT, &port, 0) == CURLUE_OK && std::strcmp(port, "443") == 0)
      c.url_set(u, CURLUPART_SCHEME, "https", 0);
    c.free(port);
    char* text = nullptr;
    if (scheme != "http" && scheme != "https")
      *message = "not an http or https address";
    else if (c.url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK)
      result = text;
    c.free(text);
  }
  c.url_cleanup(u);
  return result;
}

bool LoadSave_HttpRedirectAllowed(const char* from, const char* location) {
  const CurlLibrary* library = Curl();
  if (library == nullptr) return false;
  const CurlLibrary& c = *library;
  CURLU* u = c.url();
  if (u == nullptr) return false;
  bool allowed = false;
  if (from != nullptr && location != nullptr && c.url_set(u, CURLUPART_URL, from, 0) == CURLUE_OK) {
    std::string before = SchemeOf(u);
    if (c.url_set(u, CURLUPART_URL, location, 0) == CURLUE_OK) {
      std::string after = SchemeOf(u);
      allowed = after == "https" || (after == "http" && before == "http");
    }
  }
  c.url_cleanup(u);
  return allowed;
}

int32_t LoadSave_HttpTransfer(HTTP_REQ_CONTEXT_WIN32* request, CThread* thread) {
  std::string message;
  std::string url = LoadSave_HttpTransferUrl(request->url, &message);
  if (url.empty()) {
    request->SetError("InternetCanonicalizeUrl", message.c_str());
    return -1;
  }
  // The address was checked through the library: it is open.
  const CurlLibrary& c = *Curl();
  CURL* curl = c.easy_init();
  if (curl == nullptr) {
    request->SetError("InternetOpen", "the transfer could not be set up");
    return -1;
  }
  Transfer t{request, thread, curl};
  char errorBuffer[CURL_ERROR_SIZE] = "";
  const char* method = "GET";
  if (request->routine == HttpRoutine::Post) method = "POST";
  if (request->routine == HttpRoutine::Request) method = static_cast<HTTP_REQ_CONTEXT_FULL*>(request)->method;
  curl_slist* headers = RequestHeaders(request, method);

  c.easy_setopt(curl, CURLOPT_URL, url.c_str());
  c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  c.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
  c.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  c.easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(kHttpMaxRedirects));
  c.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  c.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  c.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(kHttpConnectTimeoutSeconds));
  c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A transfer stopped while its name lookup waits for a name server that does not answer leaves the lookup
  // behind, to end on its own, rather than wait for it.
  c.easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
  c.easy_setopt(curl, CURLOPT_USERAGENT, kHttpUserAgent);
  c.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  c.easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  c.easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  c.easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  c.easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  c.easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  c.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  c.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  c.easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  c.easy_setopt(curl, CURLOPT_PREREQFUNCTION, OnRequestReady);
  c.easy_setopt(curl, CURLOPT_PREREQDATA, &t);

  bool hasBody = request->body != nullptr && request->bodyLength > 0;
  if (request->routine == HttpRoutine::Post || hasBody) {
    c.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request->bodyLength));
    c.easy_setopt(curl, CURLOPT_POSTFIELDS, hasBody ? reinterpret_cast<const char*>(request->body) : "");
    if (std::strcmp(method, "POST") != 0) c.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  } else if (std::strcmp(method, "HEAD") == 0) {
    c.easy_setopt(curl, CURLOPT_NOBODY, 1L);  // else the announced length is waited for
  } else if (std::strcmp(method, "GET") != 0) {
    c.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  }

  CURLcode code = c.easy_perform(curl);
  if (code != CURLE_OK)
    request->SetError(FailedStep(t, code), errorBuffer[0] != '\0' ? errorBuffer : c.easy_strerror(code));
  c.slist_free_all(headers);
  c.easy_cleanup(curl);
  return code == CURLE_OK ? 0 : -1;
}
