// The interactive debugger driven by a test client over socket pairs: a
// compiled program stops where the client asks, reports why, and answers
// stack and var with the frames and the values of every type, including
// null and missing ones; step runs over a called method, a breakpoint
// stops inside one; exit ends the run well.  Malformed commands are
// answered without harm.
#include "driver_env.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <qvkernel/streams/qvfdstream.h>

#include "core/vexac_exec.h"
#include "driver/exec/exec.h"
#include "vexa_test_env.h"

namespace {

using drivertest::Factory;

// "#N" directives give each statement its line, as a debugger client's
// source does.
const char kProgram[] =
    "#1 data _null_;\n"
    "#2   dcl double x m; dcl int n; dcl bigint big; dcl real r; dcl varchar(8) s e; dcl date d;"
    " dcl time t; dcl timestamp ts; dcl binary(2) b;\n"
    "#3   method twice(double a) returns double; dcl double h;\n"
    "#4     h = a * 2;\n"
    "#5     return h;\n"
    "#6   end;\n"
    "#7   method run();\n"
    "#8     x = 1.5;\n"
    "#9     n = twice(x);\n"
    "#10    s = 'hi';\n"
    "#11    big = n;\n"
    "#12    put x= n= s=;\n"
    "#13  end;\n"
    "#14  method init();\n"
    "#15    r = 2.5; d = date'2024-02-05'; t = time'13:04:05'; ts = timestamp'2024-02-05 13:04:05.5';"
    " b = x'00ff'; e = 'abc';\n"
    "#16  end;\n"
    "#17 enddata;\n";

struct Frame {
    std::string name;
    std::string line;
    std::map<std::string, std::string> vars; // name -> type word
};

class DebuggerRun : public Factory {
protected:
    void SetUp() override
    {
        Factory::SetUp();
        parms.cei = parms.outcei = 20;
        for (int *pair : {cmd, ev, out})
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        QVFdStreamParms c{cmd[1], cmd[1], &debug.suspended}, e{-1, ev[1], nullptr}, o{-1, out[1], nullptr};
        ASSERT_EQ(qvFdStreamCreate(&c, &command), 0u);
        ASSERT_EQ(qvFdStreamCreate(&e, &event), 0u);
        ASSERT_EQ(qvFdStreamCreate(&o, &output), 0u);
        debug.command = command;
        debug.event = event;
        debug.output = output;
        parms.debug = &debug;
    }
    void TearDown() override
    {
        // A test that failed half-way still ends the run it started.
        if (program.joinable() && !done)
            send("exit");
        finish();
        qvFdStreamDestroy(command);
        qvFdStreamDestroy(event);
        qvFdStreamDestroy(output);
        for (int *pair : {cmd, ev, out}) {
            for (int k : {0, 1})
                if (pair[k] >= 0)
                    close(pair[k]);
        }
        Factory::TearDown();
    }

    // Compiles the program and starts init, the run loop and term on a
    // thread of its own; the test is the client meanwhile.
    void start()
    {
        v = create();
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->iface.compileString(v, kProgram, int32_t(sizeof kProgram - 1)), 0u);
        program = std::thread([this] {
            VEXAC_EXEC *gcb = nullptr;
            if (vexaCreateExec(v, &gcb, nullptr, nullptr) != 0 || gcb == nullptr)
                return;
            static const QVChar init[] = {'i', 'n', 'i', 't'}, term[] = {'t', 'e', 'r', 'm'};
            initStatus = vexaExecute(v, gcb, init, 4);
            int32_t early = 0;
            if (initStatus == 0)
                loopStatus = vexaExecuteRunLoop(v, gcb, &early);
            if (loopStatus == QVStatus(VEXA_DONE))
                termStatus = vexaExecute(v, gcb, term, 4);
            vexaDestroyExec(v, &gcb);
            done = true;
        });
    }
    void finish()
    {
        if (program.joinable())
            program.join();
        if (v != nullptr)
            vexaDestroy(v);
        v = nullptr;
    }

    // One line from the socket (without its newline), or "<timeout>".
    static std::string line(int fd)
    {
        std::string text;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0)
                return "<timeout>";
            char ch;
            if (read(fd, &ch, 1) != 1)
                return "<closed>";
            if (ch == '\n')
                return text;
            text += ch;
        }
    }
    std::string ask(const std::string &command)
    {
        send(command);
        return line(cmd[0]);
    }
    void send(const std::string &command)
    {
        const std::string text = command + "\n";
        ASSERT_EQ(write(cmd[0], text.data(), text.size()), ssize_t(text.size()));
    }
    std::string nextEvent() { return line(ev[0]); }
    // From the silent first stop: a breakpoint, init's first stop, and on
    // to the breakpoint's stop at line stopsAt.
    void runToBreakpoint(int channelLine, int stopsAt)
    {
        EXPECT_EQ(ask("break " + std::to_string(channelLine)), "ok");
        EXPECT_EQ(ask("resume"), "ok");
        EXPECT_EQ(nextEvent(), "resume client");
        // The first stop of a run method.
        EXPECT_EQ(nextEvent(), "suspend client");
        EXPECT_EQ(ask("resume"), "ok");
        EXPECT_EQ(nextEvent(), "resume client");
        EXPECT_EQ(nextEvent(), "suspend breakpoint " + std::to_string(stopsAt));
    }
    void step()
    {
        EXPECT_EQ(ask("step"), "ok");
        EXPECT_EQ(nextEvent(), "resume step");
        EXPECT_EQ(nextEvent(), "suspend step");
    }
    // exit: the terminate event, and the run ends well.
    void exitRun()
    {
        send("exit");
        EXPECT_EQ(nextEvent(), "terminate");
        finish();
        EXPECT_EQ(termStatus, 0u) << "exit ends the run with status 0";
    }
    std::string var(int frame, const std::string &name)
    {
        return ask("var " + std::to_string(frame) + " " + std::to_string(name.size()) + " " + name);
    }
    std::vector<Frame> stack()
    {
        send("stack");
        std::vector<Frame> frames;
        const int depth = std::stoi(line(cmd[0]));
        for (int i = 0; i < depth; i++) {
            Frame f;
            const size_t n = std::stoul(line(cmd[0]));
            const std::string nameAndLine = line(cmd[0]);
            f.name = nameAndLine.substr(0, n);
            f.line = nameAndLine.substr(n);
            const int nvars = std::stoi(line(cmd[0]));
            for (int k = 0; k < nvars; k++) {
                const size_t len = std::stoul(line(cmd[0]));
                const std::string nameAndType = line(cmd[0]);
                f.vars[nameAndType.substr(0, len)] = nameAndType.substr(len);
            }
            frames.push_back(f);
        }
        return frames;
    }

    VexaDebugBlock debug{};
    int cmd[2] = {-1, -1}, ev[2] = {-1, -1}, out[2] = {-1, -1};
    QVStream *command = nullptr, *event = nullptr, *output = nullptr;
    VEXA_INT *v = nullptr;
    std::thread program;
    std::atomic<bool> done{false};
    QVStatus initStatus = 99, loopStatus = 99, termStatus = 99;
};

TEST_F(DebuggerRun, BreakpointsStepsFramesAndValues)
{
    start();
    // The first stop, before init, is silent: the client learns of it by asking.
    std::vector<Frame> frames = stack();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].name, "data.this");
    const std::map<std::string, std::string> types = {
        {"x", "double"}, {"m", "double"}, {"n", "int"},  {"big", "bigint"}, {"r", "real"}, {"s", "nchar"},
        {"e", "nchar"},  {"d", "date"},   {"t", "time"}, {"ts", "timestamp"}, {"b", "binary"}};
    for (const auto &[name, type] : types) {
        ASSERT_TRUE(frames[0].vars.count(name)) << name;
        EXPECT_EQ(frames[0].vars[name], type) << name;
    }
    runToBreakpoint(7, 8); // line 8, the first statement of run

    // Values read live from the program data vector: set by init, missing, null.
    const std::map<std::string, std::string> values = {
        {"x", "."}, {"m", "."}, {"n", "."}, {"big", "."}, {"r", "2.5"}, {"s", " "}, {"e", "abc"},
        {"d", "2024-02-05"}, {"t", "13:04:05"}, {"b", std::string("\0\xff", 2)}};
    for (const auto &[name, value] : values)
        EXPECT_EQ(var(0, name), value) << name;
    EXPECT_EQ(var(0, "TS").substr(0, 21), "2024-02-05 13:04:05.5");
    EXPECT_EQ(var(0, "nosuch"), "<missing>");
    EXPECT_EQ(var(1, "x"), "<missing>") << "run's own frame has no x";
    EXPECT_EQ(var(2, "x"), "<missing>") << "no frame 2";

    step();
    EXPECT_EQ(var(0, "x"), "1.5");

    // Into the method: a breakpoint inside it stops the step there.
    EXPECT_EQ(ask("break 3"), "ok");
    EXPECT_EQ(ask("step"), "ok");
    EXPECT_EQ(nextEvent(), "resume step");
    EXPECT_EQ(nextEvent(), "suspend breakpoint 4");
    frames = stack();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].name, "data.run");
    EXPECT_EQ(frames[1].line, "9") << "the caller's line";
    EXPECT_EQ(frames[2].name, "data.twice");
    EXPECT_EQ(frames[2].line, "4");
    EXPECT_EQ(frames[2].vars["a"], "double");
    EXPECT_EQ(var(2, "a"), "1.5") << "a method's variables as the statement hook stored them";
    step();
    EXPECT_EQ(var(2, "h"), "3");
    EXPECT_EQ(ask("clear 3"), "ok");
    // Resumed, the step begun in run still ends at run's next statement.
    EXPECT_EQ(ask("resume"), "ok");
    EXPECT_EQ(nextEvent(), "resume client");
    EXPECT_EQ(nextEvent(), "suspend step");
    EXPECT_EQ(stack().back().line, "10");
    EXPECT_EQ(var(0, "n"), "3");

    // Over the method: step at a call stops at the caller's next statement.
    step();
    EXPECT_EQ(stack().back().line, "11");

    send("exit");
    EXPECT_EQ(nextEvent(), "terminate");
    EXPECT_EQ(line(out[0]), "0");
    finish();
    pollfd p{cmd[0], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "exit answers nothing on the command channel";
    EXPECT_EQ(debug.terminated, 1);
    EXPECT_EQ(initStatus, 0u);
    EXPECT_EQ(loopStatus, QVStatus(VEXA_DONE)) << "the run ended: the loop is done";
    EXPECT_EQ(termStatus, 0u) << "exit ends the run with status 0";
}

TEST_F(DebuggerRun, MalformedCommandsChangeNothing)
{
    start();
    // Ignored without a reply: too short, unknown, a word without its byte.
    send("x");
    send("st");
    send("unknown command");
    send("stac");
    EXPECT_EQ(ask("stack"), "1") << "the first reply is the stack's";
    for (int i = 0; i < 4; i++)
        line(cmd[0]); // name, line and variables of frame 0
    // The stack's variable lines: read to the end of the reply.
    while (true) {
        pollfd p{cmd[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            break;
        line(cmd[0]);
    }
    // Lines that cannot be taken: said so, and no breakpoint.
    for (const char *bad : {"break", "break x", "break 99999999999999999999", "break 10000001", "break 50",
                            "break 17", "clear 99999999999"})
        EXPECT_EQ(ask(bad), "<no line>") << bad;
    EXPECT_EQ(debug.count, 0);
    EXPECT_EQ(debug.capacity, 0);
    // Names whose length goes past the bytes received, bad frames.
    for (const std::string &bad :
         {std::string("var"), std::string("var 0"), std::string("var 0 1"), std::string("var 0 5000 x"),
          std::string("var 99999999999 1 x"), std::string("var 7 1 x"), std::string("var 0 0 x"),
          "var 0 900 " + std::string(900, 'a').substr(0, 899)})
        EXPECT_EQ(ask(bad), "<missing>") << bad.substr(0, 20);
    // A line longer than the channel takes is refused whole: none of it
    // runs, however it ends; a line that just fits runs.
    for (const std::string &tooLong :
         {"var 0 1 " + std::string(3000, 'q'), std::string(1024, 'x') + "exit", std::string(1023, 'x') + "exit",
          "break 7" + std::string(2000, ' '), std::string(100000, 'y')})
        EXPECT_EQ(ask(tooLong), "<too long>") << tooLong.substr(0, 20);
    EXPECT_EQ(ask("var 0 1012 " + std::string(1012, 'a')), "<missing>") << "1024 bytes with the newline";
    EXPECT_EQ(debug.count, 0);
    EXPECT_EQ(ask("break 7"), "ok");
    EXPECT_EQ(debug.count, 9);
    EXPECT_EQ(debug.lineFlags[8], 1u);
    exitRun();
}

TEST_F(DebuggerRun, BreakpointFlagsThatCannotGrowEndTheRun)
{
    start();
    ASSERT_EQ(stack().size(), 1u); // stopped before init
    qvkPoolFailAfter(v->pool, 1);
    send("break 7");
    program.join();
    qvkPoolFailAfter(v->pool, 0);
    EXPECT_EQ(initStatus, QVStatus(VEXA_RC_NOMEM));
    EXPECT_TRUE(recorder.reported(0x803fc002u));
    EXPECT_EQ(debug.count, 0) << "nothing changed";
    EXPECT_EQ(debug.lineFlags, nullptr);
}

TEST_F(DebuggerRun, AnEventChannelThatRefusesEndsTheRunWithStatusTwo)
{
    start();
    ASSERT_EQ(stack().size(), 1u);
    close(ev[0]);
    ev[0] = -1;
    EXPECT_EQ(ask("resume"), "ok");
    program.join();
    EXPECT_EQ(initStatus, QVStatus(VEXA_GENERIC)) << "the resume event could not be sent";
    EXPECT_TRUE(recorder.reported(0x817ff361u));
}

TEST_F(DebuggerRun, WithoutAClientTheProgramRunsToItsEnd)
{
    for (bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "the command channel ends" : "there is no command channel");
        debug = VexaDebugBlock{};
        debug.event = event;
        debug.output = output;
        debug.command = closed ? command : nullptr;
        if (closed)
            shutdown(cmd[0], SHUT_WR);
        done = false;
        initStatus = loopStatus = termStatus = 99;
        start();
        finish();
        EXPECT_EQ(initStatus, 0u);
        EXPECT_EQ(loopStatus, QVStatus(VEXA_DONE));
        EXPECT_EQ(termStatus, QVStatus(VEXA_DONE)) << "term ran: the program came to its end";
        EXPECT_EQ(debug.terminated, 0);
    }
}

TEST_F(DebuggerRun, ANameThatIsNotUtf8IsMissing)
{
    start();
    ASSERT_EQ(stack().size(), 1u);
    // An invalid byte, a character cut short by the length, a lone
    // continuation byte: no variable has such a name.
    for (const char *bad : {"var 0 1 \xff", "var 0 1 \xc3\xa9", "var 0 2 x\xc3", "var 0 1 \x80"})
        EXPECT_EQ(ask(bad), "<missing>") << bad;
    EXPECT_EQ(var(0, "e"), " ") << "the run goes on";
    exitRun();
    EXPECT_EQ(initStatus, 0u);
    EXPECT_FALSE(recorder.reported(0x817ff382u));
}

TEST_F(DebuggerRun, StepOnAMethodsLastStatementStopsInTheCaller)
{
    start();
    runToBreakpoint(3, 4); // line 4, in twice
    step();
    EXPECT_EQ(stack().back().line, "5") << "return h, the method's last statement";
    step(); // out of the method: it stops
    const std::vector<Frame> frames = stack();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].name, "data.run");
    EXPECT_EQ(frames[1].line, "10") << "the caller's next statement";
    EXPECT_EQ(var(0, "n"), "3");
    exitRun();
}

TEST_F(DebuggerRun, StackListsTheProgramsVariablesWithByteLengths)
{
    start();
    const std::vector<Frame> frames = stack(); // names are cut by their byte lengths
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].name, "data.this");
    EXPECT_EQ(frames[0].line, "0");
    EXPECT_EQ(frames[0].vars.size(), 11u) << "the literals' constants are the compiler's, not listed";
    for (const auto &[name, type] : frames[0].vars)
        EXPECT_NE(name.substr(0, 2), "__") << name;
    EXPECT_EQ(var(0, "__strcons1"), "<missing>");
    exitRun();
}

} // namespace
