package korva.devnet;

import java.awt.BorderLayout;
import java.awt.Color;
import java.awt.Font;
import java.awt.GraphicsEnvironment;
import java.awt.GridLayout;
import java.nio.file.Paths;
import java.time.LocalTime;
import java.time.format.DateTimeFormatter;
import java.util.concurrent.CountDownLatch;
import javax.swing.BorderFactory;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JPanel;
import javax.swing.SwingUtilities;
import javax.swing.WindowConstants;

/**
 * The development network's game: logs its start the way the real client does, then shows a
 * window with the world, the player and whether the one-time ticket arrived. Without a display
 * (or under the offscreen platform) it only logs and exits 0. The ticket itself is never shown
 * or logged.
 */
public final class Game {
    private static final DateTimeFormatter TIME = DateTimeFormatter.ofPattern("HH:mm:ss");

    public static void main(String[] args) throws Exception {
        run("vanilla", args);
    }

    static void log(String thread, String text) {
        System.out.println("[" + LocalTime.now().format(TIME) + "] [" + thread + "/INFO]: " + text);
    }

    static String argument(String[] args, String name, String fallback) {
        for (int i = 0; i + 1 < args.length; ++i)
            if (args[i].equals(name)) return args[i + 1];
        return fallback;
    }

    static void run(String loader, String[] args) throws Exception {
        String player = argument(args, "--username", "?");
        String version = argument(args, "--version", "?");
        String gameDir = argument(args, "--gameDir", Paths.get("").toAbsolutePath().toString());
        String server = argument(args, "--quickPlayMultiplayer", argument(args, "--server", ""));
        String world = Paths.get(gameDir).getFileName().toString();
        String ticket = System.getenv("KORVA_GAME_TICKET");
        boolean ticketArrived = ticket != null && ticket.matches("[0-9a-f]{64}");

        log("main", "Setting user: " + player);
        log("main", "Backend library: LWJGL version 3.3.3-devnet");
        log("Render thread", "Loader: " + loader + ", version " + version);
        log("Render thread", "Game directory: " + gameDir);
        log("Render thread", "Game ticket: " + (ticketArrived ? "received" : "missing"));
        if (!server.isEmpty()) log("Render thread", "Connecting to " + server);

        String platform = System.getenv("QT_QPA_PLATFORM");
        boolean offscreen = platform != null && platform.startsWith("offscreen");
        if (offscreen || GraphicsEnvironment.isHeadless()) {
            log("Render thread", "No display: stopping");
            System.exit(0);
        }
        CountDownLatch closed = new CountDownLatch(1);
        SwingUtilities.invokeLater(() -> show(world, player, server, loader, ticketArrived, closed));
        closed.await();
        log("Render thread", "Stopping!");
        System.exit(0);
    }

    private static JLabel line(String text, float size, Color color) {
        JLabel label = new JLabel(text);
        label.setFont(label.getFont().deriveFont(Font.BOLD, size));
        label.setForeground(color);
        return label;
    }

    private static void show(String world, String player, String server, String loader, boolean ticketArrived,
                             CountDownLatch closed) {
        JFrame frame = new JFrame("KORVA devnet game — " + world);
        JPanel lines = new JPanel(new GridLayout(0, 1, 0, 8));
        lines.setBackground(new Color(0x1b, 0x22, 0x2c));
        lines.setBorder(BorderFactory.createEmptyBorder(24, 32, 24, 32));
        Color text = new Color(0xe8, 0xee, 0xf4);
        lines.add(line("World: " + world, 26f, text));
        lines.add(line("Player: " + player, 20f, text));
        lines.add(line("Server: " + (server.isEmpty() ? "none" : server), 16f, text));
        lines.add(line("Loader: " + loader, 16f, text));
        lines.add(line(ticketArrived ? "Game ticket arrived" : "No game ticket", 20f,
                       ticketArrived ? new Color(0x5c, 0xd6, 0x8a) : new Color(0xff, 0x6b, 0x6b)));
        frame.getContentPane().add(lines, BorderLayout.CENTER);
        frame.setDefaultCloseOperation(WindowConstants.DISPOSE_ON_CLOSE);
        frame.addWindowListener(new java.awt.event.WindowAdapter() {
            @Override
            public void windowClosed(java.awt.event.WindowEvent event) {
                closed.countDown();
            }
        });
        frame.setSize(560, 320);
        frame.setLocationRelativeTo(null);
        frame.setVisible(true);
        log("Render thread", "Window shown");
    }
}
