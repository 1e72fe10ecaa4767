package telvane;

import java.io.BufferedReader;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;

/**
 * Calls the Java twins of Pelmora against the simulated gateway program.
 * Arguments: the library file, the sim-gateway program. Exit code 0 when every check passed.
 */
public final class PelmoraTwinsTest {
    private static final Charset GBK = Charset.forName("GBK");
    private static final String HOST = "127.0.0.1";
    private static final String ACCOUNT = "acct";
    private static final String PASSWORD = "secret1";

    private static Process gatewayProcess;
    private static BufferedReader gatewayOut;
    private static Writer gatewayIn;
    private static int port;
    private static int failures;
    private static int accepted;
    private static String currentCase = "";

    private PelmoraTwinsTest() {}

    public static void main(String[] args) throws Exception {
        if (args.length != 2) {
            System.err.println("usage: PelmoraTwinsTest <library> <sim-gateway>");
            System.exit(2);
        }
        System.load(args[0]);
        startGateway(args[1]);
        try {
            loginFrameWithEmptyAccountAndPassword();
            connectWaitsLongerForTheLoginReply();
            connectFailuresAsInC();
            sendSmsRemovesTrailingCommaFromItsOwnCopy();
            sendFramesOfSingleAndMult();
            sendConvertsTextToGbkAndCutsIt();
            sendFailuresGiveStatusTexts();
            statusFetchGivesCountAndTexts();
            fetchOddHeads();
            inboxWaitsForTheFirstTail();
            fetchKeepsAtMost253BytesAndTwentyRecords();
            fetchConvertsGbkRecords();
            accountTwins();
            reinforceAcceptsJustOk();
            changePasswordDoesNotFill();
        } finally {
            stopGateway();
        }
        if (failures > 0) {
            System.out.println(failures + " check(s) failed");
            System.exit(1);
        }
        System.out.println("all checks passed");
    }

    // ---- the gateway program -------------------------------------------------

    private static void startGateway(String program) throws IOException {
        gatewayProcess = new ProcessBuilder(program, "--account", ACCOUNT, "--password", PASSWORD,
                "--quit-at-eof", "1").redirectError(ProcessBuilder.Redirect.INHERIT).start();
        gatewayOut = new BufferedReader(
                new InputStreamReader(gatewayProcess.getInputStream(), StandardCharsets.ISO_8859_1));
        gatewayIn = new OutputStreamWriter(gatewayProcess.getOutputStream(), StandardCharsets.ISO_8859_1);
        String line = gatewayOut.readLine();
        if (line == null || !line.startsWith("PORT ")) {
            throw new IOException("sim-gateway did not start: " + line);
        }
        port = Integer.parseInt(line.substring(5).trim());
    }

    private static void stopGateway() throws InterruptedException {
        try {
            gatewayIn.write("quit\n");
            gatewayIn.flush();
            gatewayIn.close();
        } catch (IOException e) {
            // already gone
        }
        gatewayProcess.waitFor();
    }

    /** Runs one command line; bytes above 0x7F and control bytes are escaped. */
    private static void command(String verb, byte[] argument) throws IOException {
        StringBuilder line = new StringBuilder(verb);
        if (argument != null) {
            line.append(' ');
            for (byte b : argument) {
                int c = b & 0xFF;
                if (c == '\\') {
                    line.append("\\\\");
                } else if (c < 0x20 || c >= 0x7F) {
                    line.append(String.format("\\x%02X", c));
                } else {
                    line.append((char) c);
                }
            }
        }
        gatewayIn.write(line.append('\n').toString());
        gatewayIn.flush();
        String answer = gatewayOut.readLine();
        if (!"OK".equals(answer)) {
            throw new IOException("sim-gateway refused '" + line.toString().trim() + "': " + answer);
        }
    }

    private static void command(String line) throws IOException {
        command(line, null);
    }

    private static void script(String exchange, String action) throws IOException {
        command("script " + exchange + " " + action);
    }

    private static void scriptReply(String exchange, byte[] reply) throws IOException {
        command("script " + exchange + " reply", reply);
    }

    /** The frames the gateway received since the last clear, as bytes. */
    private static List<byte[]> frames() throws IOException {
        gatewayIn.write("frames\n");
        gatewayIn.flush();
        List<byte[]> frames = new ArrayList<>();
        for (String line = gatewayOut.readLine(); line != null && !line.equals("END"); line = gatewayOut.readLine()) {
            frames.add(unescape(line.substring("FRAME ".length())));
        }
        return frames;
    }

    private static byte[] unescape(String text) {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            if (c != '\\' || i + 1 == text.length()) {
                bytes.write(c);
                continue;
            }
            char next = text.charAt(++i);
            if (next == 'r') {
                bytes.write('\r');
            } else if (next == 'n') {
                bytes.write('\n');
            } else if (next == 'x') {
                bytes.write(Integer.parseInt(text.substring(i + 1, i + 3), 16));
                i += 2;
            } else {
                bytes.write(next);
            }
        }
        return bytes.toByteArray();
    }

    // ---- checks --------------------------------------------------------------

    private static void begin(String name) throws IOException {
        currentCase = name;
        command("account " + ACCOUNT + " " + PASSWORD);
        command("clear");
    }

    private static void check(boolean condition, String what) {
        if (!condition) {
            ++failures;
            System.out.println("FAIL " + currentCase + ": " + what);
        }
    }

    private static void checkEquals(Object expected, Object actual, String what) {
        check(expected == null ? actual == null : expected.equals(actual),
                what + ": expected <" + expected + "> but was <" + actual + ">");
    }

    private static void checkArray(String[] expected, String[] actual, String what) {
        check(Arrays.equals(expected, actual),
                what + ": expected " + Arrays.toString(expected) + " but was " + Arrays.toString(actual));
    }

    private static String show(byte[] bytes) {
        return new String(bytes, StandardCharsets.ISO_8859_1);
    }

    private static void checkFrames(List<byte[]> expected) throws IOException {
        List<byte[]> actual = frames();
        boolean same = expected.size() == actual.size();
        for (int i = 0; same && i < expected.size(); ++i) {
            same = Arrays.equals(expected.get(i), actual.get(i));
        }
        if (!same) {
            StringBuilder both = new StringBuilder("frames: expected");
            for (byte[] frame : expected) {
                both.append(" [").append(show(frame)).append(']');
            }
            both.append(" but were");
            for (byte[] frame : actual) {
                both.append(" [").append(show(frame)).append(']');
            }
            check(false, both.toString());
        }
    }

    private static void checkFrames(String... expected) throws IOException {
        List<byte[]> frames = new ArrayList<>();
        for (String frame : expected) {
            frames.add(frame.getBytes(StandardCharsets.ISO_8859_1));
        }
        checkFrames(frames);
    }

    /** "ZZ", "UC", ... with the six-digit total length before the body. */
    private static byte[] frame(String command, byte[] body) {
        byte[] head = String.format("%s%06d", command, body.length + 8).getBytes(StandardCharsets.ISO_8859_1);
        byte[] whole = Arrays.copyOf(head, head.length + body.length);
        System.arraycopy(body, 0, whole, head.length, body.length);
        return whole;
    }

    private static byte[] record(byte[] text) {
        byte[] body = new byte[text.length + 3];
        body[0] = ',';
        System.arraycopy(text, 0, body, 1, text.length);
        body[body.length - 2] = '\r';
        body[body.length - 1] = '\n';
        return frame("ZZ", body);
    }

    private static byte[] ascii(String text) {
        return text.getBytes(StandardCharsets.ISO_8859_1);
    }

    private static byte[] concat(byte[]... parts) {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        for (byte[] part : parts) {
            bytes.writeBytes(part);
        }
        return bytes.toByteArray();
    }

    /** A handle no descriptor of the process carries. */
    private static final int NOT_OPEN = Integer.MAX_VALUE;

    private static int connect() {
        int handle = Pelmora.TelvaneConnect(HOST, port, ACCOUNT, PASSWORD);
        check(handle >= 1, "connect gave " + handle);
        return handle;
    }

    /** The id the gateway gives the next message it accepts: it counts them from 1. */
    private static String nextId() {
        return String.valueOf(++accepted);
    }

    /** Connects and forgets the login frame. */
    private static int session() throws IOException {
        int handle = connect();
        command("clear");
        return handle;
    }

    // ---- cases ---------------------------------------------------------------

    private static void loginFrameWithEmptyAccountAndPassword() throws IOException {
        begin("loginFrameWithEmptyAccountAndPassword");
        command("account ");
        int handle = Pelmora.TelvaneConnect(HOST, port, "", "");
        check(handle >= 1, "connect gave " + handle);
        checkFrames("Uh000010,,");
        checkEquals(1, Pelmora.TelvaneDisConnect(handle), "disconnect");
        checkEquals(1, Pelmora.TelvaneDisConnect(handle), "second disconnect");
    }

    private static void connectWaitsLongerForTheLoginReply() throws IOException {
        begin("connectWaitsLongerForTheLoginReply");
        // Beyond the C functions' 40 s (400 ms in the tests), within 400 s.
        script("login", "delay 1000");
        int handle = connect();
        Pelmora.TelvaneDisConnect(handle);
    }

    private static void connectFailuresAsInC() throws IOException {
        begin("connectFailuresAsInC");
        checkEquals(-9, Pelmora.TelvaneConnect(HOST, port, ACCOUNT, "wrong"), "wrong password");
        script("greeting", "reply NO\\r\\n");
        checkEquals(-5, Pelmora.TelvaneConnect(HOST, port, ACCOUNT, PASSWORD), "greeting rejected");
        script("login", "close");
        checkEquals(-8, Pelmora.TelvaneConnect(HOST, port, ACCOUNT, PASSWORD), "login reply closed");
        checkEquals(-2, Pelmora.TelvaneConnect("", port, ACCOUNT, PASSWORD), "empty host");
    }

    private static void sendSmsRemovesTrailingCommaFromItsOwnCopy() throws IOException {
        begin("sendSmsRemovesTrailingCommaFromItsOwnCopy");
        int handle = session();
        String numbers = "111,222,";
        checkEquals(nextId(), Pelmora.TelvaneSendSms(handle, numbers, "hi"), "message id");
        checkEquals("111,222,", numbers, "the Java string");
        checkEquals(nextId(), Pelmora.TelvaneSendSms(handle, "111", "hi"), "message id");
        checkEquals(nextId(), Pelmora.TelvaneSendSms(handle, "", "hi"), "message id");
        checkFrames("ZZ000032,13,*,*,*,2,2,hi,111,222", "ZZ000028,11,*,*,*,1,2,hi,111",
                "ZZ000025,11,*,*,*,1,2,hi,");
        Pelmora.TelvaneDisConnect(handle);
    }

    private static void sendFramesOfSingleAndMult() throws IOException {
        begin("sendFramesOfSingleAndMult");
        int handle = session();
        checkEquals(nextId(), Pelmora.TelvaneSendSingleSms(handle, "111", "hi"), "single");
        checkEquals(nextId(), Pelmora.TelvaneSendMultSms(handle, "111", "hi", 3), "mult");
        checkEquals(nextId(), Pelmora.TelvaneSendMultSms(handle, "111,222", "a,b", 2), "mult");
        checkFrames("ZZ000028,11,*,*,*,1,2,hi,111", "ZZ000028,13,*,*,*,3,2,hi,111",
                "ZZ000033,13,*,*,*,2,3,a,b,111,222");
        Pelmora.TelvaneDisConnect(handle);
    }

    private static void sendConvertsTextToGbkAndCutsIt() throws IOException {
        begin("sendConvertsTextToGbkAndCutsIt");
        int handle = session();
        String chinese = "你好".repeat(40);
        checkEquals(nextId(), Pelmora.TelvaneSendSingleSms(handle, "111", chinese), "message id");
        byte[] cut = Arrays.copyOf(chinese.getBytes(GBK), 138);
        checkFrames(List.of(frame("ZZ", concat(ascii(",11,*,*,*,1,138,"), cut, ascii(",111")))));
        Pelmora.TelvaneDisConnect(handle);
    }

    private static void sendFailuresGiveStatusTexts() throws IOException {
        begin("sendFailuresGiveStatusTexts");
        int handle = session();
        scriptReply("send", ascii("ER,5\r\n"));
        checkEquals("ER,-4", Pelmora.TelvaneSendSingleSms(handle, "111", "hi"), "rejected");
        script("send", "silence");
        checkEquals("ER,-2", Pelmora.TelvaneSendSms(handle, "111", "hi"), "no reply");
        script("send", "close");
        checkEquals("ER,-3", Pelmora.TelvaneSendMultSms(handle, "111", "hi", 1), "gateway closed");
        Pelmora.TelvaneDisConnect(handle);
        checkEquals("ER,-1", Pelmora.TelvaneSendSms(NOT_OPEN, "111", "hi"), "handle not open");
    }

    private static void statusFetchGivesCountAndTexts() throws IOException {
        begin("statusFetchGivesCountAndTexts");
        int handle = session();
        checkArray(new String[] {"OK,0"}, Pelmora.TelvaneGetStatus(handle), "nothing waiting");
        command("status 111,0001,DELIVRD");
        command("status 222,0002,DELIVRD");
        command("status 333,0003,UNDELIV");
        checkArray(new String[] {"OK,3", "111,0001,DELIVRD", "222,0002,DELIVRD", "333,0003,UNDELIV"},
                Pelmora.TelvaneGetStatus(handle), "three reports");
        command("status 0123456789");
        command("status 222,0002,DELIVRD");
        checkArray(new String[] {"OK,0"}, Pelmora.TelvaneGetStatus(handle), "first text of 10 bytes");
        checkFrames("ZZ000018,5,1,*,*,*", "ZZ000018,5,1,*,*,*", "ZZ000018,5,1,*,*,*");
        Pelmora.TelvaneDisConnect(handle);
    }

    private static void fetchOddHeads() throws IOException {
        begin("fetchOddHeads");
        int handle = session();
        scriptReply("inbox", ascii("ER,7\r\n"));
        checkArray(new String[] {"ER,-17"}, Pelmora.TelvaneGetSms(handle), "inbox error 7");
        scriptReply("status", ascii("ER,3\r\n"));
        checkArray(new String[] {"ER,-13"}, Pelmora.TelvaneGetStatus(handle), "status error 3");
        scriptReply("inbox", ascii("OK\r\n"));
        checkArray(new String[] {"OK,0"}, Pelmora.TelvaneGetSms(handle), "inbox OK head");
        scriptReply("status", ascii("OK\r\n"));
        checkArray(new String[] {"OK,0"}, Pelmora.TelvaneGetStatus(handle), "status OK head");
        scriptReply("inbox", ascii("XY000020,whatever\r\n"));
        checkArray(new String[] {"ER,-6"}, Pelmora.TelvaneGetSms(handle), "inbox unknown head");
        scriptReply("status", ascii("XY000020,whatever\r\n"));
        checkArray(new String[] {"OK,0"}, Pelmora.TelvaneGetStatus(handle), "status unknown head");
        script("status", "silence");
        checkArray(new String[] {"ER,-3"}, Pelmora.TelvaneGetStatus(handle), "no reply");
        script("inbox", "close");
        checkArray(new String[] {"ER,-4"}, Pelmora.TelvaneGetSms(handle), "head read failed");
        Pelmora.TelvaneDisConnect(handle);
        checkArray(new String[] {"ER,-1"}, Pelmora.TelvaneGetSms(NOT_OPEN), "handle not open");
    }

    private static void inboxWaitsForTheFirstTail() throws IOException {
        begin("inboxWaitsForTheFirstTail");
        int handle = session();
        // A head whose tail never comes.
        scriptReply("inbox", ascii("ZZ000030,"));
        checkArray(new String[] {"ER,-5"}, Pelmora.TelvaneGetSms(handle), "no tail");
        // The next fetch drains the stale head and works.
        command("inbox hello there, world");
        checkArray(new String[] {"OK,1", "hello there, world"}, Pelmora.TelvaneGetSms(handle), "next fetch");
        Pelmora.TelvaneDisConnect(handle);
    }

    private static void fetchKeepsAtMost253BytesAndTwentyRecords() throws IOException {
        begin("fetchKeepsAtMost253BytesAndTwentyRecords");
        int handle = session();
        command("inbox " + "x".repeat(300));
        for (int n = 2; n <= 25; ++n) {
            command(String.format("inbox message number %02d", n));
        }
        String[] inbox = Pelmora.TelvaneGetSms(handle);
        checkEquals(21, inbox.length, "elements");
        checkEquals("OK,20", inbox[0], "status text");
        checkEquals("x".repeat(253), inbox[1], "first text");
        checkEquals("message number 20", inbox[20], "last text");
        Pelmora.TelvaneDisConnect(handle);
    }

    private static void fetchConvertsGbkRecords() throws IOException {
        begin("fetchConvertsGbkRecords");
        int handle = session();
        command("inbox", "13900000001,你好，世界".getBytes(GBK));
        checkArray(new String[] {"OK,1", "13900000001,你好，世界"}, Pelmora.TelvaneGetSms(handle), "GBK text");
        Pelmora.TelvaneDisConnect(handle);
    }

    private static void accountTwins() throws IOException {
        begin("accountTwins");
        command("balance 1500 320");
        int handle = session();
        checkEquals(1500, Pelmora.TelvaneQueryBalance(handle), "balance");
        checkEquals(320, Pelmora.TelvaneQueryUsed(handle), "used");
        scriptReply("query", ascii("1500,320,OK\r\n"));
        checkEquals(-153, Pelmora.TelvaneQueryBalance(handle), "balance not OK");
        script("query", "silence");
        checkEquals(-161, Pelmora.TelvaneQueryUsed(handle), "used no reply");
        checkFrames("UR000008", "UR000008", "UR000008", "UR000008");
        Pelmora.TelvaneDisConnect(handle);
        checkEquals(-150, Pelmora.TelvaneQueryBalance(NOT_OPEN), "handle not open");
    }

    private static void reinforceAcceptsJustOk() throws IOException {
        begin("reinforceAcceptsJustOk");
        int handle = session();
        scriptReply("topup", ascii("UC000020,88,OK"));
        checkEquals(88, Pelmora.TelvaneReinforce(handle, "card123", "pin456"), "value");
        scriptReply("topup", ascii("OK"));
        checkEquals(0, Pelmora.TelvaneReinforce(handle, "card123", "pin456"), "just OK");
        scriptReply("topup", ascii("ER,4\r\n"));
        checkEquals(-173, Pelmora.TelvaneReinforce(handle, "card123", "pin456"), "refused");
        checkFrames("UC000023,card123,pin456", "UC000023,card123,pin456", "UC000023,card123,pin456");
        Pelmora.TelvaneDisConnect(handle);
    }

    private static void changePasswordDoesNotFill() throws IOException {
        begin("changePasswordDoesNotFill");
        int handle = session();
        scriptReply("password", ascii("OK\r\n"));
        checkEquals(1, Pelmora.TelvaneChangePassword(handle, "acct", "ab", "x"), "accepted");
        checkEquals(-183, Pelmora.TelvaneChangePassword(handle, "acct", "wrong", "newpass1"), "refused");
        checkEquals(1, Pelmora.TelvaneChangePassword(handle, "acct", PASSWORD, "abc"), "real change");
        checkFrames("UM000018,acct,ab,x", "UM000028,acct,wrong,newpass1", "UM000025,acct,secret1,abc");
        Pelmora.TelvaneDisConnect(handle);
        checkEquals(-9, Pelmora.TelvaneConnect(HOST, port, ACCOUNT, "abc000"), "not stored filled");
        checkEquals(1, Pelmora.TelvaneDisConnect(connectWith("abc")), "stored as sent");
    }

    private static int connectWith(String password) {
        int handle = Pelmora.TelvaneConnect(HOST, port, ACCOUNT, password);
        check(handle >= 1, "connect with '" + password + "' gave " + handle);
        return handle;
    }
}
