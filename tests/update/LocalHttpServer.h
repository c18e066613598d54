#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>

#include <cerrno>
#include <sys/socket.h>

namespace update_testing
{
    /** A small HTTP server on 127.0.0.1 and a port the system picks, for the
        life of one test. Each connection gets one reply and is closed; a path
        without a reply of its own gets 404. Every loop in it is bounded, and it
        is stopped and joined when it is destroyed. */
    class LocalHttpServer : private juce::Thread
    {
    public:
        struct Reply
        {
            int status = 200;
            juce::MemoryBlock body;
            juce::StringPairArray headers;
            bool sendLength = true; // false: the body ends when the connection closes
            bool stall = false;     // accept, read the request and never answer
        };

        static Reply json (const juce::String& text)
        {
            Reply r;
            r.body.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
            r.headers.set ("Content-Type", "application/json");
            return r;
        }

        static Reply bytes (const juce::MemoryBlock& data)
        {
            Reply r;
            r.body = data;
            r.headers.set ("Content-Type", "application/octet-stream");
            return r;
        }

        static Reply status (int code, const juce::String& text = "<html><body>error</body></html>")
        {
            auto r = json (text);
            r.status = code;
            r.headers.set ("Content-Type", "text/html");
            return r;
        }

        static Reply redirect (const juce::String& location)
        {
            Reply r;
            r.status = 302;
            r.headers.set ("Location", location);
            return r;
        }

        static Reply stalled()
        {
            Reply r;
            r.stall = true;
            return r;
        }

        LocalHttpServer() : juce::Thread ("local http server")
        {
            if (listener.createListener (0, "127.0.0.1"))
                startThread();
        }

        ~LocalHttpServer() override
        {
            signalThreadShouldExit();
            waitForThreadToExit (10000);
            listener.close();
        }

        bool isRunning() const { return isThreadRunning(); }
        int port() const { return listener.getBoundPort(); }
        juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String (port()); }

        /** The reply for a path (the part before any query). */
        void route (const juce::String& path, Reply reply)
        {
            std::lock_guard<std::mutex> lock (mutex);
            routes[path] = std::make_shared<const Reply> (std::move (reply));
        }

        /** The request targets (path and query) received so far, in order. */
        juce::StringArray requests() const
        {
            std::lock_guard<std::mutex> lock (mutex);
            return received;
        }

        int countRequestsFor (const juce::String& path) const
        {
            int n = 0;
            for (auto& r : requests())
                n += r.upToFirstOccurrenceOf ("?", false, false) == path ? 1 : 0;
            return n;
        }

    private:
        void run() override
        {
            while (! threadShouldExit())
            {
                const auto ready = listener.waitUntilReady (true, 50);
                if (ready < 0)
                    return;
                if (ready == 0)
                    continue;

                std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
                if (connection != nullptr)
                    serve (*connection);
            }
        }

        juce::String readHead (juce::StreamingSocket& s)
        {
            juce::MemoryBlock head;
            char buffer[1024];

            // At most about five seconds and 64 KiB for a request head.
            for (int i = 0; i < 100 && ! threadShouldExit() && head.getSize() < 65536; ++i)
            {
                const auto ready = s.waitUntilReady (true, 50);
                if (ready < 0)
                    break;
                if (ready == 0)
                    continue;

                const auto n = s.read (buffer, (int) sizeof (buffer), false);
                if (n <= 0)
                    break;
                head.append (buffer, (size_t) n);
                if (head.toString().contains ("\r\n\r\n"))
                    break;
            }
            return head.toString();
        }

        void serve (juce::StreamingSocket& s)
        {
            const auto head = readHead (s);
            const auto target = head.upToFirstOccurrenceOf ("\r\n", false, false).fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);

            // Shared, not copied: JUCE's MemoryBlock copy of an empty body
            // passes null to memcpy.
            std::shared_ptr<const Reply> found;
            {
                std::lock_guard<std::mutex> lock (mutex);
                received.add (target);
                const auto it = routes.find (target.upToFirstOccurrenceOf ("?", false, false));
                if (it != routes.end())
                    found = it->second;
            }
            const auto& reply = found != nullptr ? *found : notFound;

            if (reply.stall)
            {
                // Hold the connection, silent, until the client gives up.
                char sink[256];
                while (! threadShouldExit())
                {
                    const auto ready = s.waitUntilReady (true, 50);
                    if (ready < 0 || (ready > 0 && s.read (sink, (int) sizeof (sink), false) <= 0))
                        break;
                }
                return;
            }

            juce::String text;
            text << "HTTP/1.1 " << reply.status << " " << (reply.status < 300 ? "OK" : reply.status < 400 ? "Found" : "Error") << "\r\n";
            // JUCE's curl client takes the first header line for the status
            // line and drops it; real servers send Date or Server first.
            text << "Server: local-test\r\n";
            for (auto& key : reply.headers.getAllKeys())
                text << key << ": " << reply.headers[key] << "\r\n";
            if (reply.sendLength)
                text << "Content-Length: " << (int) reply.body.getSize() << "\r\n";
            text << "Connection: close\r\n\r\n";

            juce::MemoryBlock out (text.toRawUTF8(), text.getNumBytesAsUTF8());
            out.append (reply.body.getData(), reply.body.getSize());

            // Reading left the socket non-blocking: a full send buffer is
            // waited out (for about five seconds at most), and a client that
            // went away ends the reply without a SIGPIPE.
            int idle = 0;
            for (size_t sent = 0; sent < out.getSize() && ! threadShouldExit() && idle < 100;)
            {
                const auto n = ::send (s.getRawSocketHandle(), static_cast<const char*> (out.getData()) + sent, out.getSize() - sent, MSG_NOSIGNAL);
                if (n > 0)
                {
                    sent += (size_t) n;
                    idle = 0;
                }
                else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                {
                    s.waitUntilReady (false, 50);
                    ++idle;
                }
                else
                {
                    break;
                }
            }
        }

        juce::StreamingSocket listener;
        mutable std::mutex mutex;
        std::map<juce::String, std::shared_ptr<const Reply>> routes;
        const Reply notFound = status (404);
        juce::StringArray received;
    };
} // namespace update_testing
