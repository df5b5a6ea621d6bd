#pragma once
// The state stream of one view in one serialization tick. The owner writes values in order;
// every other member reads them back in the same order. Values travel untagged, little-endian:
// a character's whole state is 8 bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

namespace engine {

struct StreamInfo {
    int sender = 0;          // the view's owner
    double serverTime = 0;   // the shared clock when the state was read here
};

class NetworkStream {
public:
    static NetworkStream Writer(std::vector<uint8_t>& out) { NetworkStream s; s.out_ = &out; return s; }
    static NetworkStream Reader(const uint8_t* data, size_t size) {
        NetworkStream s; s.in_ = data; s.size_ = size; return s;
    }

    bool isWriting() const { return out_ != nullptr; }
    bool isReading() const { return out_ == nullptr; }

    void SendNext(bool v) { Put<uint8_t>(v ? 1 : 0); }
    void SendNext(uint8_t v) { Put(v); }
    void SendNext(int16_t v) { Put(v); }
    void SendNext(int32_t v) { Put(v); }
    void SendNext(float v) { Put(v); }
    void SendNext(double v) { Put(v); }
    void SendNext(Vector3 v) { Put(v.x); Put(v.y); Put(v.z); }
    void SendNext(Quaternion q) { Put(q.x); Put(q.y); Put(q.z); Put(q.w); }

    // Reading past the end gives zeros and sets failed(); it never reads out of bounds.
    template <class T> T ReceiveNext() {
        if constexpr (std::is_same_v<T, bool>) return Get<uint8_t>() != 0;
        else if constexpr (std::is_same_v<T, Vector3>) { Vector3 v; v.x = Get<float>(); v.y = Get<float>(); v.z = Get<float>(); return v; }
        else if constexpr (std::is_same_v<T, Quaternion>) {
            Quaternion q; q.x = Get<float>(); q.y = Get<float>(); q.z = Get<float>(); q.w = Get<float>(); return q;
        } else return Get<T>();
    }

    size_t remaining() const { return isReading() ? size_ - pos_ : 0; }
    bool failed() const { return failed_; }
    size_t written() const { return out_ ? out_->size() : 0; }

private:
    NetworkStream() = default;
    template <class T> void Put(T v) {
        static_assert(std::is_trivially_copyable_v<T>);
        uint8_t bytes[sizeof(T)];
        std::memcpy(bytes, &v, sizeof(T));  // x86 and ARM phones are little-endian alike
        out_->insert(out_->end(), bytes, bytes + sizeof(T));
    }
    template <class T> T Get() {
        T v{};
        if (!in_ || size_ - pos_ < sizeof(T)) { failed_ = true; pos_ = size_; return v; }
        std::memcpy(&v, in_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }

    std::vector<uint8_t>* out_ = nullptr;
    const uint8_t* in_ = nullptr;
    size_t size_ = 0, pos_ = 0;
    bool failed_ = false;
};

// Components observed by a view implement this to write and read their state.
class IStreamObserver {
public:
    virtual ~IStreamObserver() = default;
    virtual void OnSerializeNetworkView(NetworkStream& stream, const StreamInfo& info) = 0;
};

}  // namespace engine
