package telvane;

/** The Java face of the Pelmora SMS gateway client; the caller loads the library. */
public final class Pelmora {
    private Pelmora() {}

    public static native int TelvaneConnect(String host, int port, String account, String password);

    public static native int TelvaneDisConnect(int handle);

    public static native String TelvaneSendSingleSms(int handle, String number, String text);

    public static native String TelvaneSendMultSms(int handle, String numbers, String text, int count);

    public static native String TelvaneSendSms(int handle, String numbers, String text);

    public static native String[] TelvaneGetSms(int handle);

    public static native String[] TelvaneGetStatus(int handle);

    public static native int TelvaneQueryBalance(int handle);

    public static native int TelvaneQueryUsed(int handle);

    public static native int TelvaneReinforce(int handle, String text1, String text2);

    public static native int TelvaneChangePassword(int handle, String account, String oldPassword,
                                                   String newPassword);
}
