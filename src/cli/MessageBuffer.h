#pragma once
// The messages of one sensor on their way to the broker, oldest first. Not thread-safe: its
// owner holds the lock.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace kvor::cli {

struct BrokerMessage {
    std::string topic;
    std::string payload;
};

class MessageBuffer {
  public:
    // At most `bound` messages wait to be handed to the broker; those handed to it and not yet
    // acknowledged are kept besides (the sender's window bounds them).
    explicit MessageBuffer(std::size_t bound) : bound_(bound == 0 ? 1 : bound) {}

    // Adds a message that tells of `told` messages dropped before it; when the bound is passed
    // the oldest waiting one goes, and is counted with the drops it told of, which the next
    // message then tells instead.
    void Push(BrokerMessage m, long long told = 0);
    // Takes the oldest message not yet handed to the broker, with its number, to hand it out
    // now: from here on it is not dropped. Null when none waits.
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
    // Messages dropped since the last call.
    long long TakeDropped();
    long long DroppedTotal() const { return droppedTotal_; }

  private:
    struct Entry {
        std::uint64_t id;
        BrokerMessage message;
        int mid = 0;  // packet id while it waits for the acknowledgement
        bool done = false;
        long long told = 0;
    };
    void PopDone();

    std::size_t bound_;
    std::deque<Entry> entries_;
    std::size_t sent_ = 0;  // the first sent_ entries have been handed out
    std::uint64_t nextId_ = 1;
    long long dropped_ = 0, droppedTotal_ = 0;
};

}  // namespace kvor::cli
