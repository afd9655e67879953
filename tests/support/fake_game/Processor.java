package korva.fake.processor;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * Stands in for a loader installer's processor. Options, in any order: --side S (must be
 * "client"), --require F (F must be a file), --in F (its bytes start the output), --append T
 * (text added after them), --out F (where the output goes), --exit N (exit with N first).
 */
public final class Processor {
    public static void main(String[] args) throws Exception {
        byte[] input = new byte[0];
        String append = "";
        Path out = null;
        for (int i = 0; i + 1 < args.length; i += 2) {
            String value = args[i + 1];
            switch (args[i]) {
                case "--side":
                    if (!value.equals("client")) fail("side " + value);
                    break;
                case "--require":
                    if (!Files.isRegularFile(Paths.get(value))) fail("missing " + value);
                    break;
                case "--in":
                    input = Files.readAllBytes(Paths.get(value));
                    break;
                case "--append":
                    append = value;
                    break;
                case "--out":
                    out = Paths.get(value);
                    break;
                case "--exit":
                    System.out.println("processor: exiting with " + value);
                    System.exit(Integer.parseInt(value));
                    break;
                default:
                    fail("unknown option " + args[i]);
            }
        }
        if (out == null) fail("no output");
        Files.createDirectories(out.getParent());
        byte[] tail = append.getBytes("UTF-8");
        byte[] all = new byte[input.length + tail.length];
        System.arraycopy(input, 0, all, 0, input.length);
        System.arraycopy(tail, 0, all, input.length, tail.length);
        Files.write(out, all);
        System.out.println("processor: wrote " + out);
    }

    private static void fail(String why) {
        System.err.println("processor: " + why);
        System.exit(2);
    }
}
