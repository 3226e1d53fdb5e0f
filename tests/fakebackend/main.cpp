// kelwick-fake-backend: serves a scenario file on loopback for end-to-end
// runs of the program. Prints its endpoint on the first line of standard
// output, then serves until SIGINT or SIGTERM. The "/_fake/" routes script
// answers (POST /_fake/routes, which also fails the next chat jobs with a
// code: {"route": "v1/chat/jobs", "jobFailure": {"code", "times"}}),
// replace the account (POST /_fake/account)
// and read or clear the request log (GET /_fake/requests, POST
// /_fake/requests/clear), set the onboarding's chapter, questions and
// consent (POST /_fake/onboarding, read back with GET); chat jobs are
// scripted, held running ({"holdRunning": true}) and listed with their
// cancels under /_fake/chat/jobs. --variant serves one of the
// scenario file's named variants. --invitation-out writes the invitation
// text for the scenario's first open pairing challenge to FILE (before the
// endpoint line, so a caller that has read that line can read the file),
// for a person to paste into the program's pairing form. Its clock is the
// machine's: day and time templates of the scenario, the leases it grants
// and the scenario's automatic pairing approval follow it.

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "tests/fakebackend/FakeBackend.h"
#include "tests/fakebackend/FakeSessionRoutes.h"
#include "tests/fakebackend/FakeTemplates.h"

namespace {

int usage() {
  std::cerr << "usage: kelwick-fake-backend --scenario FILE [--variant NAME] [--port N] [--https --certificate-out "
               "FILE] [--invitation-out FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scenarioPath;
  std::string certificateOut;
  std::string variant;
  std::string invitationOut;
  kw::fake::FakeBackend::Options options;
  options.wallClock = kw::fake::systemWallMillis;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--scenario" && i + 1 < argc) {
      scenarioPath = argv[++i];
    } else if (arg == "--variant" && i + 1 < argc) {
      variant = argv[++i];
    } else if (arg == "--port" && i + 1 < argc) {
      options.port = std::stoi(argv[++i]);
    } else if (arg == "--https") {
      options.https = true;
    } else if (arg == "--certificate-out" && i + 1 < argc) {
      certificateOut = argv[++i];
    } else if (arg == "--invitation-out" && i + 1 < argc) {
      invitationOut = argv[++i];
    } else {
      return usage();
    }
  }
  if (scenarioPath.empty() || (options.https && certificateOut.empty())) return usage();

  // The server's threads inherit this mask, so only sigwait sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    kw::fake::FakeBackend backend(kw::fake::FakeScenario::load(scenarioPath, variant), options);
    if (options.https) backend.writeCertificate(certificateOut);
    // The program runs in real time, so a webhook attempt gets a deadline
    // far ahead (the sender still keeps to the task's own timeout): the
    // demo's synthetic test reaches its receiver, "/_fake/webhook-receiver"
    // among them.
    backend.withSessionRoutes(
        [](kw::fake::FakeSessionRoutes& routes) { routes.webhookDeadline = 4'102'444'800'000; });  // 2100-01-01
    if (!invitationOut.empty()) {
      const std::optional<std::string> invitation = backend.invitation();
      if (!invitation) throw std::runtime_error("the scenario has no open pairing challenge to invite with");
      std::ofstream out(invitationOut, std::ios::binary | std::ios::trunc);
      out << *invitation << "\n";
      out.close();
      if (!out) throw std::runtime_error("cannot write the invitation to " + invitationOut);
    }
    std::cout << backend.endpoint() << std::endl;
    int received = 0;
    sigwait(&stopSignals, &received);
    backend.stop();
  } catch (const std::exception& e) {
    std::cerr << "kelwick-fake-backend: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
