// A small IPP server on loopback that stands in for a CUPS scheduler: it
// answers CUPS-Get-Default, Create-Job and Send-Document as cupsd would, or
// misbehaves at one operation in the way a test asks for.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumvar::testing {

// Operation codes of the requests the server knows.
enum IppOperation : int {
  kIppCreateJob = 0x0005,
  kIppGetPrinterAttributes = 0x000b,
  kIppSendDocument = 0x0006,
  kIppCancelJob = 0x0008,
  kIppGetDefault = 0x4001,
};

enum class ServerConduct {
  kAnswer,              // takes the whole request and answers it as cupsd would
  kStopReading,         // reads the request's head and the start of its body, then nothing more
  kNeverAnswer,         // reads the whole request and stays silent
  kCloseWithoutAnswer,  // reads the whole request and hangs up
  kDemandPassword,      // answers 401 Unauthorized, asking for Basic authentication
  kTrickleAnswer,       // sends its whole answer, one byte every 40 ms
  kWithholdBody,        // sends the head of its answer, never the body it announces
  kRefuse,              // takes the whole request and answers it with an IPP error status
};

struct IppServerPlan {
  bool readNothing = false;              // accepts connections and never reads from them
  int receiveBuffer = 0;                 // > 0: a small window, so that a sender not read from must wait
  std::map<int, ServerConduct> conduct;  // by operation; an operation not named is answered
};

struct IppRequestSeen {
  int operation = 0;
  std::map<std::string, std::string> attributes;  // first value of each, as sent
  bool authorized = false;                        // it came with an Authorization field
};

struct IppServerLog {
  std::vector<IppRequestSeen> requests;  // in the order their heads arrived
  std::string document;                  // Send-Document's data, as far as it was read
  bool documentEnded = false;            // the document's last chunk arrived
  int connections = 0;
  std::chrono::steady_clock::time_point lastReceived;  // the last byte from the client
};

struct FakeIppServer {
  explicit FakeIppServer(IppServerPlan plan);
  ~FakeIppServer();
  FakeIppServer(const FakeIppServer&) = delete;
  FakeIppServer& operator=(const FakeIppServer&) = delete;

  // "127.0.0.1:PORT", for CUPS_SERVER.
  std::string Address() const;
  // Hangs up every connection, stops serving and gives what arrived.
  IppServerLog Stop();

  IppServerPlan plan;
  int listener = -1;
  int port = 0;
  std::atomic<bool> stopping = false;
  std::mutex mutex;  // guards log, connectionFds and the stop signal
  std::condition_variable stopped;
  IppServerLog log;
  std::vector<int> connectionFds;
  std::vector<std::thread> workers;
  std::thread acceptor;
};

}  // namespace lumvar::testing
