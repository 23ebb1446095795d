#pragma once
// The messages of one sensor on their way to the broker, oldest first. Not thread-safe: its
// owner holds the lock.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace kvor::cli {

struct BrokerMessage {
    std::string topic;
    std::string payload;
};

class MessageBuffer {
  public:
    // Makes a message's payload, given the number of messages dropped just before it. Called
    // when the message is handed out, maybe long after it was pushed: it holds its own copies
    // of what the payload tells (the time of the message among them).
    using Make = std::function<std::string(long long dropped)>;

    // At most `bound` messages wait to be handed to the broker for the first time; those
    // handed to it and not yet acknowledged are kept besides, also while they wait to go again
    // after a lost connection (the sender's window bounds them).
    explicit MessageBuffer(std::size_t bound) : bound_(bound == 0 ? 1 : bound) {}

    // Adds a message to topic. When the bound is passed the oldest one not yet handed out
    // goes; the message that follows it tells of it, with the drops it would have told of.
    void Push(std::string topic, Make make);
    // Takes the oldest message not yet handed to the broker, with its number, to hand it out
    // now: its payload is made now and stays as it is (a resend sends the same bytes), and from
    // here on it is not dropped. Null when none waits.
    const BrokerMessage* TakeNext(std::uint64_t& id);
    // Message `id` went to the broker: with QoS 1 (awaitAck) it waits for the acknowledgement
    // of packet `mid`; with QoS 0 it is done.
    void MarkSent(std::uint64_t id, int mid, bool awaitAck);
    // The broker acknowledged packet mid; done messages leave from the front, in order.
    void Acknowledge(int mid);
    // The connection went away: every message not acknowledged goes out again, in order.
    void ResendUnacknowledged();

    std::size_t Size() const { return entries_.size(); }
    std::size_t InFlight() const { return sent_; }
    long long DroppedTotal() const { return droppedTotal_; }

  private:
    struct Entry {
        std::uint64_t id;
        BrokerMessage message;  // the payload once handed out
        Make make;              // until then
        long long dropped = 0;  // messages dropped just before this one
        int mid = 0;            // packet id while it waits for the acknowledgement
        bool done = false;
    };
    void PopDone();

    std::size_t bound_;
    std::deque<Entry> entries_;
    std::size_t sent_ = 0;  // the first sent_ entries have been handed out
    std::size_t made_ = 0;  // and the first made_ have their payloads: handed out before
    std::uint64_t nextId_ = 1;
    long long droppedTotal_ = 0;
};

}  // namespace kvor::cli
