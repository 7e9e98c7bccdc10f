#include "shell/Web.h"

#include "foundation/Diag.h"
#include "foundation/Memory.h"
#include "foundation/Product.h"
#include "foundation/String.h"
#include "platform/Worker.h"

#include <curl/curl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <unistd.h>

// The longest the server may keep us waiting for its answer or for more of
// the body, in seconds.
static const long SEND_RECEIVE_SECONDS = 1;

// Bytes of one read of the body.
static const long READ_BYTES = 4096;

Web *makeWeb(void *owner) {
  Web *web = static_cast<Web *>(memAlloc(sizeof(Web)));
  if (!web) {
    std::printf("Could not malloc for Web\n");
    return nullptr;
  }
  std::memset(web, 0, sizeof *web);
  web->owner = owner;
  std::snprintf(web->userAgent, sizeof web->userAgent, "%s/%s (%s)", SKYLUMEN_PRODUCT,
                SKYLUMEN_VERSION, SKYLUMEN_WEBSITE);
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return web;
}

void freeWeb(Web *web) {
  memFree(web);
}

void setWebTrustFile(Web *web, const char *pemFile) {
  if (web) copyChars(web->trustFile, pemFile, sizeof web->trustFile);
}

int isNetworkAlive(Web *web) {
  if (!web) return -2;
  struct ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  int alive = 0;
  for (struct ifaddrs *a = list; a && !alive; a = a->ifa_next) {
    if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK)) continue;
    bool up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
    int family = a->ifa_addr->sa_family;
    if (up && (family == AF_INET || family == AF_INET6)) alive = 1;
  }
  freeifaddrs(list);
  return alive;
}

namespace {

// One download in progress.
struct Download {
  CURL *curl;
  int fd;           // the temporary file the body goes to
  int seconds;      // the overall limit, 0 for none
  double start;     // when the download began, seconds
  long reads;       // pieces of the body received
  long status;      // the server's status, 0 until known
  bool wrongStatus; // the body was refused for the status
  bool writeFailed; // the file took less than it was given
  bool limitPassed; // the overall limit passed during the body
  int64_t maxBytes; // the most the body may hold, 0 for no limit
  int64_t received; // bytes of the body so far
  bool tooBig;      // the body passed maxBytes
  bool cancelled;   // the job of the download was cancelled
  const Job *job;   // the job the download belongs to, or null
  char temp[PATH_BUFFER];
};

// The failure of a download: its code and its explanation.
struct WebFailure {
  int code;
  String *text;
};

WebFailure fail(int code, String *text) {
  return {code, text};
}

bool hasLimitPassed(const Download *d) {
  return d->seconds > 0 && getPreciseSeconds() - d->start >= d->seconds;
}

size_t receiveBody(char *bytes, size_t size, size_t count, void *data) {
  Download *d = static_cast<Download *>(data);
  size_t n = size * count;
  if (d->reads == 0) {
    curl_easy_getinfo(d->curl, CURLINFO_RESPONSE_CODE, &d->status);
    if (d->status != 200 && d->status != 0) {
      d->wrongStatus = true;
      return 0;
    }
  }
  d->reads++;
  d->received += static_cast<int64_t>(n);
  if (d->maxBytes > 0 && d->received > d->maxBytes) {
    d->tooBig = true;
    return 0;
  }
  size_t done = 0;
  while (done < n) {
    ssize_t w = write(d->fd, bytes + done, n - done);
    if (w <= 0) {
      d->writeFailed = true;
      return 0;
    }
    done += static_cast<size_t>(w);
  }
  if (hasLimitPassed(d)) {
    d->limitPassed = true;
    return 0;
  }
  return n;
}

// A new file beside the target, to become the target once whole. Its name
// starts with a dot so a file manager does not show a half download.
int makeTempFile(Download *d, const char *target) {
  char folder[PATH_BUFFER];
  copyChars(folder, target, sizeof folder);
  stripPathFileName(folder);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; attempt++) {
    int n = std::snprintf(d->temp, sizeof d->temp, "%s%s.download-%d-%u", folder,
                          folder[0] ? "/" : "", static_cast<int>(getpid()), counter++);
    if (n <= 0 || n >= static_cast<int>(sizeof d->temp)) return -1;
    d->fd = open(d->temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (d->fd >= 0 || errno != EEXIST) return d->fd >= 0 ? 0 : -1;
  }
  return -1;
}

void setDownloadOptions(CURL *curl, Web *web, const char *url, Download *d) {
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, web->userAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // A secure download is never redirected to a plain one.
  bool secure = std::strncmp(url, "https:", 6) == 0 || std::strncmp(url, "HTTPS:", 6) == 0;
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (web->trustFile[0]) curl_easy_setopt(curl, CURLOPT_CAINFO, web->trustFile);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, READ_BYTES);
  if (d->maxBytes > 0) curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(d->maxBytes));
  if (d->seconds > 0) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, d->seconds * 1000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, d->seconds * 1000L);
  }
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, SEND_RECEIVE_SECONDS);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, d);
}

WebFailure explainTimeout(const Download *d) {
  if (d->limitPassed || hasLimitPassed(d))
    return fail(-56, makeStringf("getWebFile: WinHttp session timeout [%d seconds]", d->seconds));
  if (d->status == 0)
    return fail(-56,
                makeStringf("getWebFile: WinHttpSendRequest timeout [%d seconds]", d->seconds));
  return fail(-56, makeStringc("getWebFile: The request timed out"));
}

WebFailure explainStatus(long status) {
  if (status == 404) return fail(-53, makeStringc("getWebFile: Server status=404; Not Found"));
  if (status == 429)
    return fail(-53, makeStringc("getWebFile: Server status=429; Too Many Requests"));
  return fail(-55,
              makeStringf("getWebFile: Server status=%lu", static_cast<unsigned long>(status)));
}

// Sorts a failed transfer into the classes of the result codes.
WebFailure explainTransfer(const Download *d, CURLcode rc, const char *target) {
  if (d->cancelled) return fail(-55, makeStringc("getWebFile: Download cancelled"));
  if (d->tooBig || rc == CURLE_FILESIZE_EXCEEDED)
    return fail(-55, makeStringf("getWebFile: Download larger than %lld bytes",
                                 static_cast<long long>(d->maxBytes)));
  if (d->limitPassed) return explainTimeout(d);
  if (d->wrongStatus) return explainStatus(d->status);
  if (d->writeFailed) return fail(-55, makeStringf("getWebFile: Could not write to '%s'", target));
  switch (rc) {
  case CURLE_OPERATION_TIMEDOUT:
    return explainTimeout(d);
  case CURLE_URL_MALFORMAT:
  case CURLE_UNSUPPORTED_PROTOCOL:
    return fail(-51, makeStringc("getWebFile: Invalid URL syntax"));
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_RESOLVE_PROXY:
    return fail(-52, makeStringc("getWebFile: Host not found"));
  case CURLE_COULDNT_CONNECT:
    return fail(
        -52, makeStringf("getWebFile: WinHttpConnect error=%lu", static_cast<unsigned long>(rc)));
  case CURLE_SEND_ERROR:
  case CURLE_RECV_ERROR:
    return fail(-51, makeStringc("getWebFile: Invalid request or protocol"));
  case CURLE_GOT_NOTHING:
  case CURLE_WEIRD_SERVER_REPLY:
  case CURLE_HTTP2:
    return fail(-53, makeStringc("getWebFile: Unexpected server response"));
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_CERTPROBLEM:
    return fail(-55, makeStringf("getWebFile: WinHttpSendRequest/Response error=%lu",
                                 static_cast<unsigned long>(rc)));
  default:
    return fail(-55,
                makeStringf("getWebFile: WinHTTP error code=0x%08x", static_cast<unsigned>(rc)));
  }
}

// How often a download looks whether its job was cancelled, milliseconds.
const int CANCEL_POLL_MS = 50;

// Runs the transfer, looking between its steps whether the job was
// cancelled; the transfer's result.
CURLcode performDownload(Download *d) {
  CURLM *multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(multi, d->curl);
  CURLcode rc = CURLE_OK;
  for (int running = 1; running;) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    if (running && d->job && isJobCancelled(d->job)) {
      d->cancelled = true;
      rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (running) curl_multi_poll(multi, nullptr, 0, CANCEL_POLL_MS, nullptr);
  }
  int left = 0;
  while (CURLMsg *m = curl_multi_info_read(multi, &left))
    if (m->msg == CURLMSG_DONE && !d->cancelled) rc = m->data.result;
  curl_multi_remove_handle(multi, d->curl);
  curl_multi_cleanup(multi);
  return rc;
}

// The transfer itself, into the open temporary file.
WebFailure transferWebFile(Web *web, const char *url, const char *target, Download *d) {
  d->curl = curl_easy_init();
  if (!d->curl) return fail(-55, makeStringc("getWebFile: WinHttpOpen error=0"));
  setDownloadOptions(d->curl, web, url, d);
  CURLcode rc = performDownload(d);
  if (Diag && rc != CURLE_OK) std::printf("getWebFile: %s\n", curl_easy_strerror(rc));
  if (rc == CURLE_OK) curl_easy_getinfo(d->curl, CURLINFO_RESPONSE_CODE, &d->status);
  curl_easy_cleanup(d->curl);
  if (rc != CURLE_OK) return explainTransfer(d, rc, target);
  if (d->status != 200 && d->status != 0) return explainStatus(d->status);
  if (d->limitPassed || hasLimitPassed(d)) return explainTimeout(d);
  return fail(0, nullptr);
}

// Only http and https addresses with a host are taken.
WebFailure checkWebAddress(const char *url) {
  CURLU *u = curl_url();
  if (!u) return fail(-55, makeStringc("getWebFile: Out of memory converting URL"));
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, url, 0);
  char *scheme = nullptr;
  if (rc == CURLUE_OK) rc = curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
  bool web = scheme && (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0);
  curl_free(scheme);
  curl_url_cleanup(u);
  if (rc == CURLUE_OK && !web) rc = CURLUE_UNSUPPORTED_SCHEME;
  if (rc != CURLUE_OK)
    return fail(-51, makeStringf("getWebFile: Bad URL: CrackURL error=%lu",
                                 static_cast<unsigned long>(rc)));
  return fail(0, nullptr);
}

} // namespace

int getWebFile(Web *web, const char *url, const char *target, int seconds, int64_t maxBytes,
               const Job *job, String **message) {
  if (message) *message = nullptr;
  if (!web || !url || !target || seconds < 0 || maxBytes < 0) return -2;
  Download d{};
  d.seconds = seconds;
  d.maxBytes = maxBytes;
  d.job = job;
  d.start = getPreciseSeconds();
  d.fd = -1;
  WebFailure f = checkWebAddress(url);
  if (f.code == 0 && makeTempFile(&d, target) != 0)
    f = fail(-13, makeStringf("getWebFile: Could not create target file '%s'", target));
  if (f.code == 0) {
    f = transferWebFile(web, url, target, &d);
    if (close(d.fd) != 0 && f.code == 0)
      f = fail(-55, makeStringf("getWebFile: Could not write to '%s'", target));
    d.fd = -1;
    if (f.code == 0 && rename(d.temp, target) != 0)
      f = fail(-13, makeStringf("getWebFile: Could not create target file '%s'", target));
  }
  if (d.fd >= 0) close(d.fd);
  if (f.code != 0 && d.temp[0]) unlink(d.temp);
  if (f.code == 0 && Diag) {
    if (d.reads == 1)
      std::printf("    getWebFile: one WinHttpReadData call\n");
    else
      std::printf("    getWebFile: %d WinHttpReadData calls\n", static_cast<int>(d.reads));
  }
  if (message)
    *message = f.text;
  else
    freeString(f.text);
  return f.code;
}
