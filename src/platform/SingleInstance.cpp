/*
 * Lets a later launch pass its command line to the instance already running. The channel is a Unix
 * stream socket in the abstract namespace, named from the key and the user ID. The first
 * instance's Listener binds that name and runs a thread that accepts same-user connections, reads
 * the text to end of stream, replies with one acknowledgement byte and posts the callback to the
 * message thread. handOver is the client side: it connects, sends, half-closes and waits for that
 * byte. On other platforms the listener does nothing and handOver reports false.
 */
#include "platform/SingleInstance.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
    #include <cerrno>
    #include <cstring>
    #include <fcntl.h>
    #include <poll.h>
    #include <sys/socket.h>
    #include <sys/un.h>
    #include <unistd.h>
#endif

namespace platform
{
#if JUCE_LINUX || JUCE_BSD
    namespace
    {
        // A command line is short; anything longer is not a launch of ours.
        constexpr size_t maxMessageBytes = 64 * 1024;
        // Bounds each wait for data or for the acknowledgement, so a silent peer stalls neither
        // side for more than two seconds per wait.
        constexpr int ioTimeoutMs = 2000;
        constexpr char ackByte = '1';

        // The name is key + "." + uid, so each user gets a separate socket. A name longer than
        // sun_path minus the leading NUL is cut short, and the returned length counts only the
        // bytes used, because abstract names carry no terminator.
        socklen_t makeAddress (const juce::String& key, sockaddr_un& address)
        {
            std::memset (&address, 0, sizeof (address));
            address.sun_family = AF_UNIX;

            // Leading NUL: the abstract namespace, which vanishes with the socket.
            const auto name = (key + "." + juce::String ((juce::int64) getuid())).toStdString();
            const auto length = std::min (name.size(), sizeof (address.sun_path) - 1);
            std::memcpy (address.sun_path + 1, name.data(), length);
            return (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + length);
        }

        // A poll interrupted by a signal is retried. Returns true when the wanted event or a
        // hang-up arrived before the timeout, so an end of stream also wakes a reader.
        bool waitFor (int fd, short events, int timeoutMs)
        {
            pollfd p { fd, events, 0 };
            for (;;)
            {
                const auto r = ::poll (&p, 1, timeoutMs);
                if (r < 0 && errno == EINTR)
                    continue;
                return r > 0 && (p.revents & (events | POLLHUP)) != 0;
            }
        }

        bool peerIsSameUser (int fd)
        {
           #if defined(SO_PEERCRED)
            ucred credentials {};
            socklen_t size = sizeof (credentials);
            return getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == getuid();
           #else
            juce::ignoreUnused (fd);
            return true;
           #endif
        }
    } // namespace

    class SingleInstance::Listener : private juce::Thread
    {
    public:
        Listener (const juce::String& key, Callback cb)
            : juce::Thread ("single instance"),
              callback (std::make_shared<Callback> (std::move (cb)))
        {
            fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return;

            sockaddr_un address;
            const auto size = makeAddress (key, address);
            // bind fails when the name is already taken, for example by a running instance. Any
            // failure here leaves fd at -1, so isListening reports false and the destructor skips
            // its shutdown.
            if (::bind (fd, reinterpret_cast<sockaddr*> (&address), size) != 0 || ::listen (fd, 4) != 0
                || ::pipe2 (stopPipe, O_CLOEXEC) != 0)
            {
                ::close (fd);
                fd = -1;
                return;
            }

            startThread();
        }

        ~Listener() override
        {
            if (fd < 0)
                return;

            // The byte in the stop pipe wakes the thread's indefinite poll so it sees the exit
            // flag; stopThread then waits up to four I/O timeouts before the descriptors are
            // closed.
            signalThreadShouldExit();
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write (stopPipe[1], &byte, 1);
            stopThread (4 * ioTimeoutMs);
            ::close (fd);
            ::close (stopPipe[0]);
            ::close (stopPipe[1]);
        }

        bool isListening() const noexcept { return fd >= 0; }

    private:
        void run() override
        {
            // Sleeps until a launch connects or the destructor writes into the stop pipe.
            while (! threadShouldExit())
            {
                pollfd waits[] = { { fd, POLLIN, 0 }, { stopPipe[0], POLLIN, 0 } };
                // A wake with no pending connection, such as the stop byte, loops back to the exit
                // check.
                if (::poll (waits, 2, -1) <= 0 || (waits[0].revents & POLLIN) == 0)
                    continue;

                const auto client = ::accept4 (fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;

                if (peerIsSameUser (client))
                    receive (client);

                ::close (client);
            }
        }

        void receive (int client)
        {
            std::string message;
            char buffer[1024];

            // Reads until end of stream, two seconds of silence or the size cap. For example,
            // after a 100-byte line arrives, the sender's shutdown makes read return 0 and the
            // loop ends.
            while (message.size() < maxMessageBytes && waitFor (client, POLLIN, ioTimeoutMs))
            {
                const auto n = ::read (client, buffer, sizeof (buffer));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                message.append (buffer, (size_t) n);
            }

            // An oversized message gets no acknowledgement, so the sender's handOver reports
            // false.
            if (message.size() > maxMessageBytes)
                return;

            [[maybe_unused]] const auto written = ::write (client, &ackByte, 1);

            // The callback runs later on the message thread. If the SingleInstance is destroyed
            // first, the weak pointer turns the posted call into a no-op.
            std::weak_ptr<Callback> weak = callback;
            auto commandLine = juce::String::fromUTF8 (message.data(), (int) message.size());
            juce::MessageManager::callAsync ([weak, commandLine]
                                             {
                                                 if (auto cb = weak.lock())
                                                     if (*cb)
                                                         (*cb) (commandLine);
                                             });
        }

        int fd = -1;
        int stopPipe[2] = { -1, -1 };
        std::shared_ptr<Callback> callback;
    };

    bool SingleInstance::handOver (const juce::String& key, const juce::String& commandLine)
    {
        const auto fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;

        sockaddr_un address;
        const auto size = makeAddress (key, address);
        bool delivered = false;

        if (::connect (fd, reinterpret_cast<sockaddr*> (&address), size) == 0)
        {
            const auto text = commandLine.toStdString();
            size_t sent = 0;
            while (sent < text.size())
            {
                // MSG_NOSIGNAL keeps a peer that closed early from raising SIGPIPE, and a short
                // send resumes from the sent offset.
                const auto n = ::send (fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                sent += (size_t) n;
            }

            ::shutdown (fd, SHUT_WR);

            // The half-close above marks the end of the message for the listener. Success then
            // needs the whole text sent and the acknowledgement byte within the timeout.
            char ack = 0;
            delivered = sent == text.size() && waitFor (fd, POLLIN, ioTimeoutMs) && ::read (fd, &ack, 1) == 1 && ack == ackByte;
        }

        ::close (fd);
        return delivered;
    }

#else

    // JUCE's own mechanism delivers the hand-over here.
    class SingleInstance::Listener
    {
    public:
        Listener (const juce::String&, Callback) {}
        bool isListening() const noexcept { return false; }
    };

    bool SingleInstance::handOver (const juce::String&, const juce::String&) { return false; }

#endif

    // The listener is started during construction; isListening tells whether it took the name.
    SingleInstance::SingleInstance (const juce::String& key, Callback onAnotherInstance)
        : listener (std::make_unique<Listener> (key, std::move (onAnotherInstance)))
    {
    }

    SingleInstance::~SingleInstance() = default;

    bool SingleInstance::isListening() const noexcept { return listener->isListening(); }
} // namespace platform
