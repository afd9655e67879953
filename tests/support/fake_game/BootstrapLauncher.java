package korva.fake.loader;

import java.nio.file.Paths;

/**
 * Stands in for a Forge-style loader's client entry point. Like the real one, it leaves the
 * classpath jars whose file names start with an entry of -DignoreList to the game's module and
 * loads every other jar itself, so the jar holding the game's classes must be an ignored one:
 * otherwise those classes would be loaded twice, which the real loader refuses at start (exit 3
 * here). Then it reports as the fake game does.
 */
public final class BootstrapLauncher {
    public static void main(String[] args) throws Exception {
        String ignoreList = System.getProperty("ignoreList");
        if (ignoreList != null) {
            String game = Paths.get(korva.fake.Main.class.getProtectionDomain().getCodeSource().getLocation().toURI())
                                  .getFileName()
                                  .toString();
            boolean ignored = false;
            for (String prefix : ignoreList.split(",")) ignored |= !prefix.isEmpty() && game.startsWith(prefix);
            if (!ignored) {
                System.err.println("fake loader: " + game + " is not in the ignore list " + ignoreList
                                   + ": the game's classes would be loaded twice");
                System.exit(3);
            }
        }
        korva.fake.Main.report("forge", args);
    }
}
