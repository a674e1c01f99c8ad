/*
 * Wraps one libcurl easy handle built from TransferOptions and runs it on a private multi handle,
 * so the abort check is polled during every phase of the transfer. OnHeader records where the
 * latest response's Content-Range starts, resetting that record at each new status line. At the
 * first body chunk, OnBody judges the answer, and a refused answer ends the transfer before any
 * byte reaches the sink. Perform installs the sink and abort check only for its own run and judges
 * afterwards any answer that had no body.
 */
#include "download/CurlTransfer.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Receive buffer of each transfer: larger reads mean fewer write callbacks on
// fast mirrors. Memory stays a fixed amount per connection.
constexpr long kReceiveBufferSize = 256 * 1024;

// The length is checked first, so a header line shorter than the prefix is never read past its
// end.
bool StartsWithNoCase(const char* data, std::size_t size, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    return size >= length && ::strncasecmp(data, prefix, length) == 0;
}

// "Content-Range: bytes 100-199/1000" gives 100; -1 when the value is not of that form.
std::int64_t ParseContentRangeStart(const char* data, std::size_t size) {
    std::string value(data, size);
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos) {
        return -1;
    }
    std::size_t at = value.find_first_not_of(" \t", colon + 1);
    if (at == std::string::npos || value.compare(at, 5, "bytes") != 0) {
        return -1;
    }
    at = value.find_first_not_of(" \t", at + 5);
    if (at == std::string::npos || value[at] < '0' || value[at] > '9') {
        return -1;
    }
    char* stop = nullptr;
    const long long start = std::strtoll(value.c_str() + at, &stop, 10);
    // The start counts only when a dash follows it, as in 100-199.
    return stop != nullptr && *stop == '-' ? start : -1;
}

}  // namespace

TransferOptions CurlTransfer::ForRange(const DownloadConfig& config, const ProxySetting& proxy,
                                      const std::string& url, std::int64_t start, std::int64_t end) {
    TransferOptions options;
    options.url = url;
    options.userAgent = "Downloader";
    options.ranged = true;
    options.rangeStart = start;
    options.rangeEnd = end;
    options.lowSpeedLimit = config.lowSpeedLimitBytesPerSecond;
    options.lowSpeedTime = config.lowSpeedTimeSeconds;
    // Seconds become milliseconds: a limit of 30 seconds gives 30000.
    options.timeoutMs = config.rangeTransferTimeoutSeconds * 1000;
    options.proxy = proxy;
    options.caBundle = config.caBundle;
    return options;
}

void CurlTransfer::GlobalInit() {
    static std::once_flag once;
    // call_once makes constructors running on several connection threads at once initialise
    // libcurl exactly once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlTransfer::CurlTransfer(const TransferOptions& options) : options_(options) {
    GlobalInit();
    handle_ = curl_easy_init();
    // Without a handle no option is set; IsValid reports false and Perform returns
    // CURLE_FAILED_INIT.
    if (handle_ == nullptr) {
        return;
    }
    curl_easy_setopt(handle_, CURLOPT_URL, options_.url.c_str());
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.caBundle.empty()) {
        curl_easy_setopt(handle_, CURLOPT_CAINFO, options_.caBundle.c_str());
    }
    if (!options_.userAgent.empty()) {
        curl_easy_setopt(handle_, CURLOPT_USERAGENT, options_.userAgent.c_str());
    }
    curl_easy_setopt(handle_, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBody);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
    curl_easy_setopt(handle_, CURLOPT_HEADERDATA, this);
    // Progress callbacks are switched on so that OnProgress can ask the abort check.
    curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::OnProgress);
    curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
    if (options_.headOnly) {
        curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L);
    }
    if (options_.ranged) {
        // For start 100 and end 199 the request asks for bytes 100-199, both ends inclusive.
        const std::string range = std::to_string(options_.rangeStart) + "-" + std::to_string(options_.rangeEnd);
        curl_easy_setopt(handle_, CURLOPT_RANGE, range.c_str());  // libcurl copies the text
    }
    // Both values must be positive; a limit without a time, or a time without a limit, sets
    // neither.
    if (options_.lowSpeedLimit > 0 && options_.lowSpeedTime > 0) {
        curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, options_.lowSpeedLimit);
        curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, options_.lowSpeedTime);
    }
    if (options_.timeoutMs > 0) {
        curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, options_.timeoutMs);
    }
    if (options_.connectTimeoutMs > 0) {
        curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, options_.connectTimeoutMs);
    }
    const ProxySetting& proxy = options_.proxy;
    // Type 0 selects an HTTP proxy and 1 a SOCKS5 one; any other type, or a disabled setting,
    // leaves the proxy unset. When a proxy is set, the credentials are set as user:password,
    // including empty parts.
    if (proxy.enabled != 0 && (proxy.type == 0 || proxy.type == 1)) {
        curl_easy_setopt(handle_, CURLOPT_PROXYTYPE, proxy.type == 0 ? static_cast<long>(CURLPROXY_HTTP)
                                                                     : static_cast<long>(CURLPROXY_SOCKS5));
        const std::string address = proxy.host + ":" + proxy.port;
        curl_easy_setopt(handle_, CURLOPT_PROXY, address.c_str());
        const std::string credentials = proxy.user + ":" + proxy.password;
        curl_easy_setopt(handle_, CURLOPT_PROXYUSERPWD, credentials.c_str());
    }
}

CurlTransfer::~CurlTransfer() {
    if (handle_ != nullptr) {
        curl_easy_cleanup(handle_);
    }
}

CURLcode CurlTransfer::Perform(const Sink& sink, const AbortCheck& abort) {
    if (handle_ == nullptr) {
        return CURLE_FAILED_INIT;
    }
    // The callbacks see the sink and abort check only while Perform runs. The answer state is
    // reset, so each run judges its own response.
    sink_ = &sink;
    abort_ = &abort;
    contentRangeStart_ = -1;
    answerJudged_ = false;
    refusal_ = CURLE_OK;
    CURLcode result = Drive();
    sink_ = nullptr;
    abort_ = nullptr;
    // A refusal makes OnBody return 0, which libcurl reports as a write error. The refusal code
    // replaces that error, so the caller sees the real cause.
    if (refusal_ != CURLE_OK) {
        return refusal_;
    }
    // An answer without a body never reached OnBody; judge it now.
    if (result == CURLE_OK) {
        result = JudgeAnswer();
    }
    return result;
}

CURLcode CurlTransfer::Drive() {
    // The transfer runs on a multi handle of its own so that the abort check
    // is asked at least every kAbortPollMs, also while a name is looked up or
    // a connection is made; libcurl calls the progress callback only about
    // once a second when nothing arrives.
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) {
        return CURLE_OUT_OF_MEMORY;
    }
    if (curl_multi_add_handle(multi, handle_) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int queued = 0;
            const CURLMsg* message = curl_multi_info_read(multi, &queued);
            // The finished message carries the transfer's own result; no message at all is treated
            // as an init failure.
            result = message != nullptr && message->msg == CURLMSG_DONE ? message->data.result : CURLE_FAILED_INIT;
            break;
        }
        // Asked after every wait, so an abort takes effect within about kAbortPollMs.
        if (abort_ != nullptr && *abort_ && (*abort_)()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Waits for socket activity or kAbortPollMs, whichever comes first.
        if (curl_multi_poll(multi, nullptr, 0, kAbortPollMs, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    curl_multi_remove_handle(multi, handle_);
    curl_multi_cleanup(multi);
    return result;
}

long CurlTransfer::ResponseCode() const {
    long code = 0;
    if (handle_ != nullptr) {
        curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &code);
    }
    return code;
}

std::int64_t CurlTransfer::ContentLength() const {
    curl_off_t length = -1;
    // Also -1 when the server announced no length.
    if (handle_ == nullptr || curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
        return -1;
    }
    return length;
}

CURLcode CurlTransfer::JudgeAnswer() const {
    const long status = ResponseCode();
    if (status >= 400) {
        return CURLE_HTTP_RETURNED_ERROR;
    }
    // For a request of 100-199, both a 200 carrying the whole file and a 206 whose Content-Range
    // starts at 0 are refused with CURLE_RANGE_ERROR. A size probe skips this check.
    if (options_.ranged && !options_.headOnly && (status != 206 || contentRangeStart_ != options_.rangeStart)) {
        return CURLE_RANGE_ERROR;
    }
    return CURLE_OK;
}

std::size_t CurlTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    // Judged once per Perform, at the first body chunk, when the final response's headers have all
    // been seen.
    if (!transfer->answerJudged_) {
        transfer->answerJudged_ = true;
        transfer->refusal_ = transfer->JudgeAnswer();
    }
    if (transfer->refusal_ != CURLE_OK) {
        return 0;
    }
    if (transfer->sink_ == nullptr || !*transfer->sink_) {
        return size * count;  // nobody wants the body: take it and drop it
    }
    return (*transfer->sink_)(data, size * count);
}

std::size_t CurlTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    const std::size_t length = size * count;
    if (StartsWithNoCase(data, length, "HTTP/")) {
        // A new response begins (after a redirect or a proxy's answer): forget the last one's facts.
        transfer->contentRangeStart_ = -1;
    } else if (StartsWithNoCase(data, length, "Content-Range:")) {
        // A Content-Range that does not parse leaves -1, which JudgeAnswer refuses for a ranged
        // body request.
        transfer->contentRangeStart_ = ParseContentRangeStart(data, length);
    }
    // Returning less than the full length would make libcurl abort the transfer.
    return length;
}

int CurlTransfer::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<const CurlTransfer*>(self);
    // A nonzero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
    return transfer->abort_ != nullptr && *transfer->abort_ && (*transfer->abort_)() ? 1 : 0;
}
