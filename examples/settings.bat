[Einstellungen einer Messreihe: OH + Toluol in Helium bei 100 mbar.
 Bemerkungen stehen in eckigen Klammern [auch verschachtelt] und dürfen
 über mehrere Zeilen gehen.]
Inert He  OHq H2O2  Reakt Toluol 0.01  Scav NO2 0.1
SollSumflow 1300
SollcOHq 50, SollcReakt 2.5, SollcScav 0
SollTzelle 298  SollpZelle 100  SollTrohr 300
SollSweeps 40  SollblFrequ 0.5  SolltEnd 4.096
ZeigeZeit
BatMsg :Einstellungen gesetzt
DosBefehl :ls -l *.prt
ZeigeCalib
[Ende der Datei: zurück in den Dialog; "Ende" würde das Programm beenden.]
