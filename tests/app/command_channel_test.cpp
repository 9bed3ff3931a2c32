/*
 * Checks the worker's command channel: copies of a sender push WorkerCommand values into one
 * buffer from any thread, and a single receiver takes them either by awaiting receive() on an
 * io_context or by polling try_receive(). The channel ends for the receiver only when every sender
 * copy is destroyed and everything still buffered has been taken. A send after the receiver is
 * gone must neither block nor throw. The variant's index order is fixed as well, since other tests
 * compare commands by index.
 */
#include "app/command_channel.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/run_until.hpp"

namespace vestrel {
namespace {

namespace asio = boost::asio;

// Takes commands until the channel ends, keeping the text of each SendEmailCode.
asio::awaitable<void> drain(CommandReceiver receiver, std::vector<std::string>* texts, bool* ended) {
  // receive() yields an empty optional only at the channel's end, and commands other than
  // SendEmailCode are read past without being kept.
  while (auto command = co_await receiver.receive()) {
    if (const auto* send = std::get_if<WorkerCommand::SendEmailCode>(&command->value)) texts->push_back(send->email);
  }
  *ended = true;
}

TEST(CommandChannel, KeepsEachSendersOrderAndEndsOnlyAfterTheLastBufferedCommand) {
  asio::io_context io;
  auto [sender, receiver] = make_command_channel(io.get_executor());
  // Two threads each send 500 commands, so exactly 1000 texts must come out.
  constexpr int kPerThread = 500;
  {
    auto send_all = [](CommandSender own, char tag) {
      for (int i = 0; i < kPerThread; ++i) {
        std::string text(1, tag);
        text += std::to_string(i);
        own.send(WorkerCommand::SendEmailCode{text});
        // Overwriting the local string after send shows that the queued command owns its own copy
        // of the text.
        text.assign("released");  // the command owns its copy
      }
    };
    // std::thread copies the sender into each thread, so each thread holds its own sender copy
    // while it runs.
    std::thread a(send_all, sender, 'a');
    std::thread b(send_all, sender, 'b');
    a.join();
    b.join();
  }
  { const CommandSender last = std::move(sender); }  // every sender gone, commands still buffered

  std::vector<std::string> texts;
  bool ended = false;
  // Draining starts only after both threads have joined and the last sender is destroyed, so the
  // whole backlog must outlive its senders.
  asio::co_spawn(io, drain(std::move(receiver), &texts, &ended), asio::detached);
  ASSERT_TRUE(test_support::run_until(io, [&] { return ended; }));

  ASSERT_EQ(texts.size(), 2u * kPerThread);
  int next_a = 0, next_b = 0;
  for (const auto& text : texts) {
    // Only the order within each sender is checked; the two senders may interleave freely. "a0",
    // "b0", "a1" passes, but "a1", "a0" fails.
    int& next = text[0] == 'a' ? next_a : next_b;
    EXPECT_EQ(text.substr(1), std::to_string(next++));
  }
}

TEST(CommandChannel, ReceiverWaitsForCommandsSentLaterAndSendsAfterItAreDropped) {
  asio::io_context io;
  std::vector<std::string> texts;
  bool ended = false;
  std::optional<CommandSender> kept;
  {
    auto [sender, receiver] = make_command_channel(io.get_executor());
    kept = sender;
    asio::co_spawn(io, drain(std::move(receiver), &texts, &ended), asio::detached);
    // For 20 ms with no send, no text may arrive; run_until returns false when it times out.
    EXPECT_FALSE(test_support::run_until(io, [&] { return !texts.empty(); }, std::chrono::milliseconds(20)));
    std::thread([s = sender] { s.send(WorkerCommand::SendEmailCode{"late"}); }).join();
    ASSERT_TRUE(test_support::run_until(io, [&] { return texts.size() == 1; }));
    EXPECT_FALSE(ended);  // `kept` still holds the channel open
  }
  // The scope's sender and the thread's copy are already gone, so dropping `kept` destroys the
  // last sender and lets drain finish.
  kept.reset();
  ASSERT_TRUE(test_support::run_until(io, [&] { return ended; }));
  EXPECT_EQ(texts, std::vector<std::string>{"late"});

  // With the receiver gone, sending neither blocks nor fails loudly.
  auto [sender, receiver] = make_command_channel(io.get_executor());
  { const CommandReceiver gone = std::move(receiver); }
  // This sends into a channel whose receiver is already destroyed.
  sender.send(WorkerCommand::SyncNow{});
}

TEST(WorkerCommand, VariantsKeepTheirDeclaredOrder) {
  // Pins the variant positions that other tests rely on: ResumeSession 0, SyncNow 8,
  // HandleAuthCallback 13, InstallUpdate 15.
  EXPECT_EQ(WorkerCommand(WorkerCommand::ResumeSession{}).value.index(), 0u);
  EXPECT_EQ(WorkerCommand(WorkerCommand::SyncNow{}).value.index(), 8u);
  EXPECT_EQ(WorkerCommand(WorkerCommand::HandleAuthCallback{"vestrel://auth-callback"}).value.index(), 13u);
  EXPECT_EQ(WorkerCommand(WorkerCommand::InstallUpdate{}).value.index(), 15u);
}

}  // namespace
}  // namespace vestrel

namespace vestrel {
namespace {

TEST(CommandChannel, TryReceiveTakesWhatIsBufferedWithoutWaitingAndSeesTheEnd) {
  // This channel has no executor, and polling with try_receive still works.
  auto [sender, receiver] = make_command_channel();
  EXPECT_EQ(receiver.try_receive().kind, CommandReceiver::Polled::Kind::Empty);
  sender.send(WorkerCommand::SendEmailCode{"first"});
  sender.send(WorkerCommand::SyncNow{});
  auto first = receiver.try_receive();
  ASSERT_EQ(first.kind, CommandReceiver::Polled::Kind::Command);
  ASSERT_TRUE(first.command && first.command->is<WorkerCommand::SendEmailCode>());
  EXPECT_EQ(std::get<WorkerCommand::SendEmailCode>(first.command->value).email, "first");
  { const CommandSender last = std::move(sender); }
  // The channel is already closed, yet the buffered SyncNow is still handed over before Ended.
  auto second = receiver.try_receive();
  ASSERT_EQ(second.kind, CommandReceiver::Polled::Kind::Command);
  EXPECT_TRUE(second.command->is<WorkerCommand::SyncNow>());
  EXPECT_EQ(receiver.try_receive().kind, CommandReceiver::Polled::Kind::Ended);
  // Ended keeps being reported on each later poll.
  EXPECT_EQ(receiver.try_receive().kind, CommandReceiver::Polled::Kind::Ended);
}

}  // namespace
}  // namespace vestrel
