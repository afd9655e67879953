package korva.devnet;

/** The development network's stand-in for a mod loader's entry point: it logs, then runs the game. */
public final class FabricLoader {
    public static void main(String[] args) throws Exception {
        Game.log("main", "Loading the devnet mod loader");
        Game.run("fabric", args);
    }
}
