package korva.devnet;

/**
 * The development network's stand-in for NeoForge's client entry point, which its installer's
 * version metadata names: it logs, then runs the game.
 */
public final class NeoForgeLoader {
    public static void main(String[] args) throws Exception {
        Game.log("main", "Loading the devnet NeoForge loader");
        Game.run("neoforge", args);
    }
}
