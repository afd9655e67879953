package korva.fake.loader;

/** Stands in for a Forge-style loader's client entry point: reports as the fake game does. */
public final class BootstrapLauncher {
    public static void main(String[] args) throws Exception {
        korva.fake.Main.report("forge", args);
    }
}
