package korva.fake;

import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;

/**
 * Stands in for the game's client: reports how it was started into fake-game-report.txt in its
 * working directory, writes one line to each output stream, waits -Dfake.sleep milliseconds and
 * exits with -Dfake.exit.
 */
public final class Main {
    public static void main(String[] args) throws Exception {
        report("vanilla", args);
    }

    public static void report(String loader, String[] args) throws Exception {
        StringBuilder out = new StringBuilder();
        out.append("loader=").append(loader).append('\n');
        for (String arg : args) out.append("arg=").append(arg).append('\n');
        out.append("cwd=").append(Paths.get("").toAbsolutePath()).append('\n');
        String ticket = System.getenv("KORVA_GAME_TICKET");
        out.append("ticket=").append(ticket == null ? "<none>" : ticket).append('\n');
        for (String jvm : ManagementFactory.getRuntimeMXBean().getInputArguments())
            out.append("jvm=").append(jvm).append('\n');
        out.append("classpath=").append(System.getProperty("java.class.path")).append('\n');
        out.append("library_path=").append(System.getProperty("java.library.path")).append('\n');
        Path part = Paths.get("fake-game-report.part");
        Files.write(part, out.toString().getBytes(StandardCharsets.UTF_8));
        Files.move(part, Paths.get("fake-game-report.txt"), StandardCopyOption.REPLACE_EXISTING);
        System.out.println("fake game: standard output");
        System.err.println("fake game: error output");
        Thread.sleep(Long.getLong("fake.sleep", 0L));
        System.exit(Integer.getInteger("fake.exit", 0));
    }
}
