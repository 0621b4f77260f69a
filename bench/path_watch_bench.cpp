// What watching the PC's side of the way costs, timed in-process:
//   read:  ReadPathSnapshot for a device in the PC's network, median of
//          --reads reads (a namespace made here; 127.0.0.1 without root);
//   event: from the device's end of a veth pair set down (one RTM_NEWLINK,
//          from a socket in the device's namespace) until the PC's
//          listener calls onChange with the carrier gone, median of --flips.
//   path_watch_bench [--reads 10000] [--flips 20]
// Prints one JSON object. Sends nothing: the neighbour entry is made by hand.
#include <fcntl.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dotted_decimal.h"
#include "file_descriptor.h"
#include "netlink_socket.h"
#include "path_watch.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A namespace of the bench's own, removed at the end.
class Namespace {
  public:
    explicit Namespace(std::string name) : name_(std::move(name)) {
        Run("ip netns del " + name_);
        if (!Run("ip netns add " + name_)) throw std::runtime_error("ip netns add " + name_);
    }
    ~Namespace() { Run("ip netns del " + name_); }
    Namespace(const Namespace&) = delete;
    Namespace& operator=(const Namespace&) = delete;
    const std::string& Name() const { return name_; }
    void Ip(const std::string& arguments) const {
        if (!Run("ip -n " + name_ + " " + arguments))
            throw std::runtime_error("ip -n " + name_ + " " + arguments);
    }

  private:
    std::string name_;
};

// The calling thread works inside the namespace while an Inside lives;
// sockets and threads made meanwhile stay there.
class Inside {
  public:
    explicit Inside(const Namespace& space)
        : home_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
        const os::FileDescriptor target(
            ::open(("/run/netns/" + space.Name()).c_str(), O_RDONLY | O_CLOEXEC));
        if (!home_.valid() || !target.valid() || ::setns(target.get(), CLONE_NEWNET) != 0)
            throw std::runtime_error("cannot enter " + space.Name());
    }
    ~Inside() { ::setns(home_.get(), CLONE_NEWNET); }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

  private:
    os::FileDescriptor home_;
};

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

std::vector<double> TimeReads(std::uint32_t destination, int reads) {
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(reads));
    for (int i = 0; i < 100; ++i) os::ReadPathSnapshot(destination);  // warm-up
    for (int i = 0; i < reads; ++i) {
        const auto start = Clock::now();
        const os::PathSnapshot snapshot = os::ReadPathSnapshot(destination);
        times.push_back(Milliseconds(Clock::now() - start));
        if (snapshot.route != os::RouteOutcome::Found) throw std::runtime_error("no route");
    }
    return times;
}

// The device's end up or down, as `ip link set lwd up|down` does it.
void SetLink(os::NetlinkSocket& socket, int index, bool up) {
    ifinfomsg link{};
    link.ifi_family = AF_UNSPEC;
    link.ifi_index = index;
    link.ifi_flags = up ? IFF_UP : 0;
    link.ifi_change = IFF_UP;
    os::NetlinkRequest request(RTM_NEWLINK, &link, sizeof link);
    if (socket.Change(request) != 0) throw std::runtime_error("RTM_NEWLINK refused");
}

// What the listener's thread saw: when the carrier was last seen gone and
// back.
struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Clock::time_point> lost;
    bool carrier = true;
};

struct Events {
    std::vector<double> times;
    int missed = 0;
};

Events TimeEvents(const Namespace& pc, const Namespace& device, std::uint32_t destination,
                  int flips) {
    Watch watch;
    std::optional<os::PathChangeListener> listener;
    {
        const Inside inside(pc);
        listener.emplace([&] {
            const auto called = Clock::now();
            const os::PathSnapshot snapshot = os::ReadPathSnapshot(destination);
            const std::lock_guard lock(watch.mutex);
            if (!snapshot.carrier && !watch.lost) watch.lost = called;
            watch.carrier = snapshot.carrier;
            watch.changed.notify_all();
        });
    }
    if (!listener->Listening()) throw std::runtime_error("the listener is not listening");
    std::optional<os::NetlinkSocket> socket;
    int index = 0;
    {
        const Inside inside(device);
        socket.emplace();
        index = static_cast<int>(::if_nametoindex("lwd"));
    }
    Events events;
    for (int flip = 0; flip < flips; ++flip) {
        // Whatever the last flip caused has been reported before the next.
        std::this_thread::sleep_for(50ms);
        {
            const std::lock_guard lock(watch.mutex);
            watch.lost.reset();
        }
        const auto start = Clock::now();
        SetLink(*socket, index, false);
        {
            std::unique_lock lock(watch.mutex);
            if (watch.changed.wait_for(lock, 5s, [&] { return watch.lost.has_value(); }))
                events.times.push_back(Milliseconds(*watch.lost - start));
            else
                ++events.missed;
        }
        SetLink(*socket, index, true);
        std::unique_lock lock(watch.mutex);
        watch.changed.wait_for(lock, 5s, [&] { return watch.carrier; });
    }
    return events;
}

}  // namespace

int main(int argc, char** argv) {
    int reads = 10000;
    int flips = 20;
    const std::vector<std::string> words(argv + 1, argv + argc);
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
        if (words[i] == "--reads") reads = std::stoi(words[i + 1]);
        if (words[i] == "--flips") flips = std::stoi(words[i + 1]);
    }
    const std::uint32_t device = *os::ParseDottedDecimal("198.18.0.77");
    try {
        if (::geteuid() != 0 || !Run("command -v ip")) {
            const std::vector<double> times =
                TimeReads(*os::ParseDottedDecimal("127.0.0.1"), reads);
            std::printf(
                "{\"read_on\": \"127.0.0.1\", \"read_median_ms\": %.4f, \"reads\": %d, "
                "\"event\": \"skipped: needs root and iproute2 for namespaces\"}\n",
                Median(times), reads);
            return 0;
        }
        const std::string tag = std::to_string(::getpid());
        const Namespace pc("lwwatchpc" + tag);
        const Namespace other("lwwatchdev" + tag);
        pc.Ip("link set lo up");
        // Ends with indexes of their own: the kernel reports a carrier change
        // at once only where a link's index differs from its peer's (as on
        // most veth pairs); on a plain Ethernet interface it holds reports
        // back to one a second, which no listener can shorten. Each namespace
        // would otherwise number its end 2.
        pc.Ip("link add lwp index 100 type veth peer name lwd index 101 netns " + other.Name());
        pc.Ip("addr add 198.18.0.1/24 dev lwp");
        pc.Ip("link set lwp up");
        other.Ip("link set lwd up");
        pc.Ip("neigh add 198.18.0.77 lladdr 02:00:5e:10:00:01 dev lwp nud reachable");
        std::vector<double> readTimes;
        {
            const Inside inside(pc);
            readTimes = TimeReads(device, reads);
        }
        const Events events = TimeEvents(pc, other, device, flips);
        std::vector<double> sorted = readTimes;
        std::sort(sorted.begin(), sorted.end());
        std::printf(
            "{\"read_on\": \"namespace\", \"read_median_ms\": %.4f, \"read_p99_ms\": %.4f, "
            "\"reads\": %d, \"event_median_ms\": %.3f, \"event_max_ms\": %.3f, \"flips\": %zu, "
            "\"missed\": %d}\n",
            Median(readTimes), sorted[sorted.size() * 99 / 100], reads, Median(events.times),
            events.times.empty() ? 0.0
                                 : *std::max_element(events.times.begin(), events.times.end()),
            events.times.size(), events.missed);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "path_watch_bench: %s\n", error.what());
        return 1;
    }
}
