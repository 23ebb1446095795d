#pragma once
// One sensor's connection to the MQTT broker, on a thread of its own: the broker's last will
// turns the sensor's status "offline" when the connection dies without a goodbye; messages
// wait in a bounded buffer while the broker is away and go out in order when it is back.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "cli/MessageBuffer.h"
#include "cli/MonitorOptions.h"

struct mosquitto;

namespace kvor::cli {

struct BrokerSettings {
    BrokerUrl url;
    std::optional<std::string> password;  // never logged
    std::string ca, cert, key;
    int qos = 1;
    std::size_t buffer = 10000;
    double retry = 1.0;  // seconds between attempts to reach the broker again
};

// Call once before any connection (not thread-safe), and MqttCleanup at the end.
void MqttInit();
void MqttCleanup();

// Connects once and says goodbye: empty when the broker accepted, else why not. Gives up
// early when stopped() turns true.
std::string ProbeBroker(const BrokerSettings& settings, double timeoutSeconds,
                        const std::function<bool()>& stopped);

class MqttPublisher {
  public:
    // Messages go to topicBase + "/" + the name given; the last will to topicBase/status. log
    // gets a line when the broker goes away or comes back (on the publisher's thread).
    MqttPublisher(BrokerSettings settings, std::string topicBase,
                  std::function<void(const std::string&)> log);
    ~MqttPublisher();  // Ends at once; Finish first for a clean end.
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // A retained message (QoS 1): the newest per name is published again after every
    // reconnection, so the broker holds it even when it was restarted without its store.
    void SetRetained(const std::string& name, std::string payload);
    // A message with the run's QoS through the buffer. make gets the number of messages the
    // full buffer dropped just before this one (to tell in it) and returns the payload; it is
    // called on the publisher's thread when the message goes out, so it holds copies of what
    // it tells, the time of the message among them.
    void Publish(const std::string& name, MessageBuffer::Make make);

    // Waits up to `seconds` for every message to reach the broker, then disconnects (a clean
    // goodbye: no last will) and ends the thread. The number of messages not delivered.
    std::size_t Finish(double seconds);
    const std::string& TopicBase() const { return base_; }
    // Messages the full buffer dropped in all.
    long long DroppedTotal() const;

  private:
    void Loop();
    bool Connect(std::string& why);
    void Drop(const std::string& why);
    bool SendPending(std::string& why);
    bool Done() const;  // under the lock
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);

    const BrokerSettings settings_;
    const std::string base_;
    std::function<void(const std::string&)> log_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    MessageBuffer buffer_;
    struct Retained {
        std::string payload;
        bool dirty = true;  // to be published
        int mid = 0;        // waiting for its acknowledgement
    };
    std::map<std::string, Retained> retained_;
    bool finishing_ = false;
    bool abort_ = false;
    double deadline_ = 0;

    // The publisher's thread only.
    mosquitto* mosq_ = nullptr;
    bool connected_ = false;  // CONNACK accepted
    bool refused_ = false;
    std::string refusal_;
    bool lostLogged_ = false;
    double nextAttempt_ = 0;
    std::thread thread_;
};

}  // namespace kvor::cli
