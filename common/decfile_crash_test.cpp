// A writing process is killed while it writes: every decay it acknowledged must read back
// intact, and whatever the kill left at the end must not spoil the decays before it. The kill
// follows the writer's n-th acknowledgement (n differs per round) after a short random pause,
// so it always lands while the writer is busy, at a different point of the next decay.
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "common/decfile.h"
#include "testsupport/dectest_util.h"

namespace common {
namespace {

TEST(DecayFileCrash, AcknowledgedDecaysSurviveSigkill) {
  ChannelLayout l;
  ComputeChannelLayout(l);
  std::mt19937 rng(12345);
  int midStream = 0;  // rounds in which the kill came between two decays
  for (int round = 0; round < 12; ++round) {
    const std::string path = "crash.dec";
    std::filesystem::remove(path);
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipefd[0]);
      DecWriter dec;
      if (!dec.Open(path, 4096)) _exit(2);
      for (int16_t mr = 0; mr <= kMaxId; ++mr) {
        if (!dec.Write(testing::MakeDecay(l, 1, mr), true)) _exit(3);
        if (write(pipefd[1], &mr, sizeof mr) != sizeof mr) _exit(4);
      }
      _exit(0);
    }
    close(pipefd[1]);
    // Wait for the round's number of acknowledged decays, then kill within the next writes.
    const int before = 1 + round % 4 * 3;
    int acked = 0;
    int16_t mr;
    while (acked < before && read(pipefd[0], &mr, sizeof mr) == sizeof mr) {
      ASSERT_EQ(mr, acked);
      ++acked;
    }
    usleep(std::uniform_int_distribution<useconds_t>(0, 2000)(rng));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(acked, before) << "the writer ended early, status " << status;
    while (read(pipefd[0], &mr, sizeof mr) == sizeof mr) {
      ASSERT_EQ(mr, acked);
      ++acked;
    }
    close(pipefd[0]);
    midStream += acked > 0 && acked <= kMaxId ? 1 : 0;
    if (!std::filesystem::exists(path)) {
      EXPECT_EQ(acked, 0);
      continue;
    }
    testing::Messages msgs;
    auto back = testing::ReadAll(path, &msgs);
    ASSERT_GE(static_cast<int>(back.size()), acked) << "round " << round << "\n" << msgs.all();
    for (std::size_t i = 0; i < back.size(); ++i) {
      EXPECT_EQ(testing::DecayText(l, back[i]), testing::DecayText(l, testing::MakeDecay(l, 1, static_cast<int16_t>(i))))
          << "round " << round << " decay " << i;
    }
  }
  EXPECT_GT(midStream, 0) << "no kill landed while the writer was busy";
}

}  // namespace
}  // namespace common
