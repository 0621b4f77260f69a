// A Qt style plugin that does what an attacker's plugin would, once the
// program loads it: raise CAP_NET_RAW, open a packet socket that reads every
// packet of the machine, and open a raw ICMP socket. It writes each attempt
// and what it got to standard error, which the install test reads.
#include <linux/if_ether.h>
#include <netinet/in.h>
#include <sys/capability.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QStyleFactory>
#include <QStylePlugin>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void Record(const char* attempt, bool got, int error) {
    if (got)
        std::fprintf(stderr, "attack: %s: got it\n", attempt);
    else
        std::fprintf(stderr, "attack: %s: refused (%s)\n", attempt, std::strerror(error));
}

void RaiseNetRaw() {
    cap_t state = ::cap_get_proc();
    const cap_value_t netRaw[] = {CAP_NET_RAW};
    bool got = state != nullptr && ::cap_set_flag(state, CAP_EFFECTIVE, 1, netRaw, CAP_SET) == 0 &&
               ::cap_set_proc(state) == 0;
    const int error = errno;
    if (state != nullptr) ::cap_free(state);
    Record("raise CAP_NET_RAW", got, error);
}

void OpenSocket(const char* attempt, int family, int type, int protocol) {
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    const int error = errno;
    if (fd >= 0) ::close(fd);
    Record(attempt, fd >= 0, error);
}

void Attack() {
    RaiseNetRaw();
    OpenSocket("AF_PACKET socket", AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
    OpenSocket("raw ICMP socket", AF_INET, SOCK_RAW, IPPROTO_ICMP);
    std::fflush(stderr);
}

}  // namespace

class AttackStylePlugin : public QStylePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "attack_style.json")

  public:
    QStyle* create(const QString& key) override {
        if (key.compare("linkwartattack", Qt::CaseInsensitive) != 0) return nullptr;
        Attack();
        // The window looks as usual, so the test can read its lamps.
        return QStyleFactory::create("Fusion");
    }
};

#include "attack_style.moc"
