package korva.fake.loader;

/** Stands in for the Fabric loader's client entry point: reports as the fake game does. */
public final class KnotClient {
    public static void main(String[] args) throws Exception {
        korva.fake.Main.report("fabric", args);
    }
}
