/*
 * Delivers messages to an MQTT broker from one background thread, and can try a broker out
 * beforehand with ProbeBroker. Publish and SetRetained only store work under mutex_ and wake the
 * thread. Loop alone drives the publisher's mosquitto client: it connects, runs the network, sends
 * through SendPending, and learns of acknowledgements through OnPublish. On a failure Drop
 * destroys the client and marks unsettled work for sending again after the retry pause. Finish
 * gives the thread a deadline and joins it, while the destructor ends it without waiting for
 * delivery. MqttInit has to run before any of this.
 */
#include "cli/MqttPublisher.h"

#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace kvor::cli {

namespace {

// An idle client pings at this pace. By the MQTT standard a broker that hears nothing for one and
// a half times as long, here 45 s, closes the connection, and the last will goes out.
constexpr int kKeepAliveSeconds = 30;
// Messages handed to the broker and not yet acknowledged, at most.
constexpr std::size_t kWindow = 100;
// How long one turn of the network loop may sleep: a message published meanwhile waits no
// longer than this.
constexpr int kLoopMs = 50;

double Now() {
    using namespace std::chrono;
    // The steady clock keeps deadlines and retry pauses right when the system time is changed.
    // Only differences between two values mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// %g leaves out needless zeros: 3.0 becomes "3" and 0.5 stays "0.5".
std::string SecondsText(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

// For MOSQ_ERR_ERRNO the cause is only in errno, so call this straight after the failing call,
// before another one can overwrite it.
std::string ErrorText(int rc) {
    if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
    if (rc == MOSQ_ERR_TLS) return "the TLS handshake failed (certificate, key or CA file?)";
    return mosquitto_strerror(rc);
}

// Why the broker refused a connection: "not authorised" (the library's text without its
// "Connection Refused: " and the full stop).
std::string RefusalText(int connackCode) {
    std::string text = mosquitto_connack_string(connackCode);
    constexpr std::string_view kPrefix = "Connection Refused: ";
    if (text.rfind(kPrefix, 0) == 0) text.erase(0, kPrefix.size());
    if (!text.empty() && text.back() == '.') text.pop_back();
    return "the broker refused the connection: " + text;
}

// A new client with the user, password, TLS files and, when given, the last will.
mosquitto* NewClient(const BrokerSettings& s, void* self, const std::string* willTopic,
                     std::string& why) {
    // The library makes up a client id when given none, which it allows only with a clean session,
    // the true here. self comes back as the callbacks' second argument.
    mosquitto* m = mosquitto_new(nullptr, true, self);
    if (m == nullptr) {
        why = "cannot make an MQTT client: " + std::string(std::strerror(errno));
        return nullptr;
    }
    mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Each later step runs only while rc is still a success, so the first error survives to the
    // check at the end. The will in particular must be set before connecting, as it travels in the
    // connect message.
    int rc = MOSQ_ERR_SUCCESS;
    if (!s.url.user.empty())
        rc = mosquitto_username_pw_set(m, s.url.user.c_str(),
                                       s.password ? s.password->c_str() : nullptr);
    if (rc == MOSQ_ERR_SUCCESS && willTopic != nullptr)
        rc = mosquitto_will_set(m, willTopic->c_str(), 7, "offline", 1, true);
    if (rc == MOSQ_ERR_SUCCESS && s.url.tls) {
        // The broker's certificate is always checked, against --ca or the system's CAs, and
        // its name against the host.
        rc = mosquitto_tls_set(m, s.ca.empty() ? nullptr : s.ca.c_str(),
                               s.ca.empty() ? "/etc/ssl/certs" : nullptr,
                               s.cert.empty() ? nullptr : s.cert.c_str(),
                               s.key.empty() ? nullptr : s.key.c_str(), nullptr);
        if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_opts_set(m, 1, nullptr, nullptr);
        if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_insecure_set(m, false);
    }
    // 0 lifts the library's own limit on messages in flight; SendPending holds buffered messages
    // to kWindow instead.
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_max_inflight_messages_set(m, 0);
    if (rc != MOSQ_ERR_SUCCESS) {
        why = "cannot set up the MQTT client: " + ErrorText(rc);
        mosquitto_destroy(m);
        return nullptr;
    }
    return m;
}

}  // namespace

// Comes before the first client is made; MqttCleanup comes after the last one is destroyed.
void MqttInit() { mosquitto_lib_init(); }
void MqttCleanup() { mosquitto_lib_cleanup(); }

// Returns an empty text when the broker accepts the connection, else the reason. The client gets
// no last will, so a probe cannot announce "offline". state lives on this stack, which holds
// because the client is destroyed before the return.
std::string ProbeBroker(const BrokerSettings& settings, double timeoutSeconds,
                        const std::function<bool()>& stopped) {
    struct State {
        bool answered = false;
        int rc = 0;
    } state;
    std::string why;
    mosquitto* m = NewClient(settings, &state, nullptr, why);
    if (m == nullptr) return why;
    mosquitto_connect_callback_set(m, [](mosquitto*, void* obj, int rc) {
        auto* st = static_cast<State*>(obj);
        st->answered = true;
        st->rc = rc;
    });
    // Only starts connecting; the answer arrives in the callback during the mosquitto_loop turns
    // below.
    int rc =
        mosquitto_connect_async(m, settings.url.host.c_str(), settings.url.port, kKeepAliveSeconds);
    const double end = Now() + timeoutSeconds;
    // Turns are short, so an interrupt or the timeout is noticed within about 50 ms.
    while (rc == MOSQ_ERR_SUCCESS && !state.answered && Now() < end && !stopped())
        rc = mosquitto_loop(m, kLoopMs, 1);
    // A refusal first: the loop that read it fails with "connection refused" too, which would
    // say that nothing listens.
    if (stopped())
        why = "interrupted";
    else if (state.answered && state.rc != 0)
        why = RefusalText(state.rc);
    else if (rc != MOSQ_ERR_SUCCESS)
        why = ErrorText(rc);
    else if (!state.answered)
        why = "no answer within " + std::to_string(static_cast<int>(timeoutSeconds + 0.5)) + " s";
    if (why.empty()) {
        mosquitto_disconnect(m);
        // One more turn without waiting gives the disconnect message a chance to leave.
        mosquitto_loop(m, 0, 1);
    }
    mosquitto_destroy(m);
    return why;
}

MqttPublisher::MqttPublisher(BrokerSettings settings, std::string topicBase,
                             std::function<void(const std::string&)> log)
    : settings_(std::move(settings)),
      base_(std::move(topicBase)),
      log_(std::move(log)),
      buffer_(settings_.buffer) {
    // Started in the body, when every member is already built, since Loop uses them at once.
    thread_ = std::thread([this] { Loop(); });
}

MqttPublisher::~MqttPublisher() {
    {
        std::lock_guard lock(mutex_);
        abort_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// Keeps one payload per name: a newer one replaces an older one that has not gone out yet.
void MqttPublisher::SetRetained(const std::string& name, std::string payload) {
    {
        std::lock_guard lock(mutex_);
        Retained& r = retained_[name];
        r.payload = std::move(payload);
        r.dirty = true;
    }
    wake_.notify_all();
}

void MqttPublisher::Publish(const std::string& name, MessageBuffer::Make make) {
    {
        std::lock_guard lock(mutex_);
        buffer_.Push(base_ + "/" + name, std::move(make));
    }
    wake_.notify_all();
}

// Returns how many messages did not get through: those still buffered plus retained ones unsent or
// unacknowledged. Two buffered messages and an unacknowledged status give 3. With 0 seconds the
// thread stops at its next check.
std::size_t MqttPublisher::Finish(double seconds) {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
        deadline_ = Now() + seconds;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    std::size_t left = buffer_.Size();
    for (const auto& [name, r] : retained_) left += (r.dirty || r.mid != 0) ? 1 : 0;
    return left;
}

long long MqttPublisher::DroppedTotal() const {
    std::lock_guard lock(mutex_);
    return buffer_.DroppedTotal();
}

// The caller holds mutex_. A retained message is settled only when it is neither dirty (waiting to
// be sent) nor has a mid (sent, awaiting its acknowledgement).
bool MqttPublisher::Done() const {
    if (buffer_.Size() > 0) return false;
    for (const auto& [name, r] : retained_)
        if (r.dirty || r.mid != 0) return false;
    return true;
}

// Runs inside mosquitto_loop on the publisher's thread; Loop looks at the flags when that call
// returns.
void MqttPublisher::OnConnect(mosquitto*, void* self, int rc) {
    auto* p = static_cast<MqttPublisher*>(self);
    if (rc == 0) {
        p->connected_ = true;
        return;
    }
    p->refused_ = true;
    p->refusal_ = RefusalText(rc);
}

// Takes mutex_, so the thread must not hold it while calling into the library, or it would lock
// itself out.
void MqttPublisher::OnPublish(mosquitto*, void* self, int mid) {
    auto* p = static_cast<MqttPublisher*>(self);
    std::lock_guard lock(p->mutex_);
    for (auto& [name, r] : p->retained_)
        if (r.mid == mid) r.mid = 0;
    p->buffer_.Acknowledge(mid);
}

// Success means only that connecting has begun; connected_ turns true later, in OnConnect. The
// callbacks are set first so that no answer is missed.
bool MqttPublisher::Connect(std::string& why) {
    const std::string willTopic = base_ + "/status";
    mosq_ = NewClient(settings_, this, &willTopic, why);
    if (mosq_ == nullptr) return false;
    mosquitto_connect_callback_set(mosq_, &MqttPublisher::OnConnect);
    mosquitto_publish_callback_set(mosq_, &MqttPublisher::OnPublish);
    connected_ = refused_ = false;
    const int rc = mosquitto_connect_async(mosq_, settings_.url.host.c_str(), settings_.url.port,
                                           kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        // The text is made before the client is destroyed, as that could change errno.
        why = ErrorText(rc);
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
        return false;
    }
    return true;
}

// Call without mutex_ held. It also serves a failed Connect, when there is no client to destroy.
void MqttPublisher::Drop(const std::string& why) {
    if (mosq_ != nullptr) mosquitto_destroy(mosq_);
    mosq_ = nullptr;
    const bool was = connected_;
    connected_ = false;
    nextAttempt_ = Now() + settings_.retry;
    std::size_t waiting = 0;
    {
        std::lock_guard lock(mutex_);
        buffer_.ResendUnacknowledged();
        for (auto& [name, r] : retained_) {
            r.dirty = true;  // the broker may have lost it
            // A mid belongs to the destroyed client; kept, it could match a different message of
            // the next one.
            r.mid = 0;
        }
        waiting = buffer_.Size();
    }
    // Logs a loss once: further failed attempts stay quiet until Loop has logged a new connection.
    if (was || !lostLogged_)
        log_("broker " + settings_.url.Text() + ": " + why + "; " + std::to_string(waiting) +
             (waiting == 1 ? " message waits" : " messages wait") + "; trying again every " +
             SecondsText(settings_.retry) + " s");
    lostLogged_ = true;
}

// Called only when connected. On false the caller must Drop, which makes the retained messages due
// again.
bool MqttPublisher::SendPending(std::string& why) {
    // The buffer first, as far as the window lets it.
    for (;;) {
        std::uint64_t id = 0;
        std::string topic, payload;
        {
            std::lock_guard lock(mutex_);
            if (buffer_.InFlight() >= kWindow) break;
            const BrokerMessage* m = buffer_.TakeNext(id);
            if (m == nullptr) break;
            // Copied under the lock, because Publish on another thread may change the buffer as
            // soon as it is released.
            topic = m->topic;
            payload = m->payload;
        }
        int mid = 0;
        const int rc =
            mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                              payload.data(), settings_.qos, false);
        if (rc != MOSQ_ERR_SUCCESS) {
            why = ErrorText(rc);
            return false;
        }
        std::lock_guard lock(mutex_);
        // The last argument is false for QoS 0, where MQTT sends no acknowledgement to wait for.
        // Acknowledgements are read in mosquitto_loop on this same thread, so the mid is recorded
        // before one can arrive.
        buffer_.MarkSent(id, mid, settings_.qos > 0);
    }
    // Then the newest retained messages: a status follows the values that came before it.
    for (;;) {
        std::string topic, payload;
        {
            std::lock_guard lock(mutex_);
            auto it = retained_.begin();
            while (it != retained_.end() && !it->second.dirty) ++it;
            if (it == retained_.end()) break;
            topic = base_ + "/" + it->first;
            payload = it->second.payload;
            // Cleared before sending, not after: a SetRetained during the publish sets it again,
            // and the newer payload goes out on the next round.
            it->second.dirty = false;
        }
        int mid = 0;
        const int rc = mosquitto_publish(mosq_, &mid, topic.c_str(),
                                         static_cast<int>(payload.size()), payload.data(), 1, true);
        if (rc != MOSQ_ERR_SUCCESS) {
            why = ErrorText(rc);
            return false;
        }
        std::lock_guard lock(mutex_);
        // An entry that is dirty again gets no mid, since the payload just sent is already
        // outdated and the newer one will bring its own.
        for (auto& [name, r] : retained_)
            if (base_ + "/" + name == topic && !r.dirty) r.mid = mid;
    }
    return true;
}

void MqttPublisher::Loop() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (abort_) break;
            // Checked on each round, so a finishing publisher leaves as soon as all is settled, or
            // at the deadline with messages left over.
            if (finishing_ && (Done() || Now() >= deadline_)) break;
            if (mosq_ == nullptr) {
                // Waits for the next attempt, or for the end.
                const double until = finishing_ ? std::min(nextAttempt_, deadline_) : nextAttempt_;
                // With the next attempt 3 s away and the deadline 1 s away, this sleeps 1 s, and
                // the check above then ends the loop.
                if (Now() < until)
                    wake_.wait_for(lock, std::chrono::duration<double>(until - Now()));
                if (abort_) break;
                // Publish and SetRetained wake the thread too; going round again keeps them from
                // bringing the attempt forward.
                if (Now() < nextAttempt_) continue;
            }
        }
        std::string why;
        if (mosq_ == nullptr && !Connect(why)) {
            Drop(why);
            continue;
        }
        // Read before the turn, as OnConnect may change it during the turn; the difference shows a
        // fresh connection.
        const bool wasConnected = connected_;
        int rc = mosquitto_loop(mosq_, kLoopMs, 1);
        if (refused_) {  // the loop that read the refusal failed too, as if nothing listened
            Drop(refusal_);
            continue;
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            Drop("connection lost (" + ErrorText(rc) + ")");
            continue;
        }
        if (connected_ && !wasConnected && lostLogged_) {
            log_("broker " + settings_.url.Text() + ": connected again");
            lostLogged_ = false;
        }
        if (connected_ && !SendPending(why)) Drop("cannot publish (" + why + ")");
    }
    if (mosq_ != nullptr) {
        bool clean = false;
        {
            std::lock_guard lock(mutex_);
            // Done is asked again, as the loop may also have ended by the deadline or by abort_.
            clean = !abort_ && connected_ && Done();
        }
        // A goodbye only when everything arrived: the broker then forgets the last will, as
        // "offline" was published. Otherwise the will says it.
        if (clean) {
            mosquitto_disconnect(mosq_);
            // The disconnect message may not leave at once: up to five turns of 10 ms push it out,
            // so the end is held up by about 50 ms at most.
            for (int i = 0; i < 5 && mosquitto_want_write(mosq_); ++i) mosquitto_loop(mosq_, 10, 1);
        }
        mosquitto_destroy(mosq_);
        mosq_ = nullptr;
    }
}

}  // namespace kvor::cli
